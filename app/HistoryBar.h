#pragma once

#include <QWidget>

class QAction;

namespace velmar {

// Under the sheets: the picture buttons of the edit history (undo, redo,
// commit, destroy), each following its action.
class HistoryBar : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    QAction* undo;
    QAction* redo;
    QAction* apply;
    QAction* destroy;
  };
  explicit HistoryBar(const Actions& actions, QWidget* parent = nullptr);
};

}  // namespace velmar
