/*
 * Builds the strip of history buttons, which are undo, redo, apply and destroy in that order, each
 * a 41 by 33 picture button wired to its action. The bar's fixed height of 41 less the 4 px
 * margins above and below leaves exactly 33 for the buttons. A trailing stretch keeps them at the
 * left.
 */
#include "app/HistoryBar.h"

#include <QHBoxLayout>

#include "app/Controls.h"

namespace velmar {

HistoryBar::HistoryBar(const Actions& actions, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("historyBar"));
  setFixedHeight(41);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(2, 4, 2, 4);
  h->setSpacing(2);
  const std::pair<QAction*, const char*> buttons[] = {{actions.undo, "undoButton"},
                                                      {actions.redo, "redoButton"},
                                                      {actions.apply, "applyButton"},
                                                      {actions.destroy, "destroyButton"}};
  for (const auto& [action, name] : buttons) h->addWidget(PictureButton(action, QString::fromLatin1(name), 41, 33));
  h->addStretch(1);
}

}  // namespace velmar
