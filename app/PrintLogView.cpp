/*
 * Shows the last print runs of a log file in a non-modal dialog. ReadTail takes at most the final
 * two megabytes of the file. LastPrintRuns splits that text into runs at their timestamped opening
 * lines and keeps the newest ones. reload puts these in a read-only fixed-width view. The
 * constructor only builds the widgets, so the text stays empty until reload is called; the refresh
 * button calls it again.
 */
#include "app/PrintLogView.h"

#include "app/LogTexts.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <stdexcept>

namespace velmar {

namespace {
// A log can grow over years of printing; its end holds the runs shown.
constexpr qint64 kTailBytes = 2 * 1024 * 1024;

QString ReadTail(const QString& path) {
  QFile file(path);
  // A missing or unreadable log gives empty text, which reload then shows as a log with no prints
  // yet.
  if (!file.open(QIODevice::ReadOnly)) return {};
  // A 5 MiB log starts reading at 3 MiB; a log under 2 MiB is read from byte 0.
  const qint64 start = std::max<qint64>(0, file.size() - kTailBytes);
  file.seek(start);
  QByteArray bytes = file.readAll();
  // A tail cut in the middle of a line starts at the next whole one.
  if (start > 0) bytes = bytes.mid(bytes.indexOf('\n') + 1);
  return QString::fromUtf8(bytes);
}
}  // namespace

QStringList LastPrintRuns(const QString& logText, int count) {
  // "yyyy-MM-dd HH:mm:ss  " and a run's opening words (in any language a run
  // may have been logged in) open a run, also one whose port did not open.
  QStringList openings;
  for (const QString& opening : LogTexts::runOpenings()) openings << QRegularExpression::escape(opening);
  // Each opening is escaped so that its text matches literally; the two spaces after the seconds
  // are part of the pattern, and the anchor requires the match at the line's start.
  const QRegularExpression runStart(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  (?:") +
                                    openings.join(QLatin1Char('|')) + QLatin1Char(')'));
  QStringList runs;
  QString current;
  bool inRun = false;
  for (const QString& line : logText.split(QLatin1Char('\n'))) {
    if (runStart.match(line).hasMatch()) {
      if (inRun) runs << current;
      current.clear();
      inRun = true;
    }
    // Lines before the first opening belong to no run and are dropped; within a run, empty lines
    // are skipped and the rest are trimmed.
    if (!inRun) continue;
    if (line.isEmpty()) continue;
    current += line.trimmed() + QLatin1Char('\n');
  }
  if (inRun) runs << current;
  QStringList newestFirst;
  // Walks the runs from the last one back and stops at count. With five runs and count 3, the
  // result is runs 4, 3, 2 (zero-based); a count of zero or less returns nothing.
  for (int i = static_cast<int>(runs.size()) - 1; i >= 0 && newestFirst.size() < count; --i) newestFirst << runs[i];
  return newestFirst;
}

PrintLogView::PrintLogView(QString logPath, UiServices* ui, QWidget* parent)
    : QDialog(parent), logPath_(std::move(logPath)), ui_(ui) {
  setObjectName(QStringLiteral("printLogView"));
  setWindowTitle(tr("Журнал печати"));
  setModal(false);
  auto* where = new QLabel(QDir::toNativeSeparators(logPath_));
  where->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text_ = new QPlainTextEdit;
  text_->setObjectName(QStringLiteral("printLogText"));
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* buttons = new QDialogButtonBox;
  QPushButton* folder = buttons->addButton(tr("Открыть папку"), QDialogButtonBox::ActionRole);
  folder->setObjectName(QStringLiteral("openLogFolder"));
  QPushButton* again = buttons->addButton(tr("Обновить"), QDialogButtonBox::ActionRole);
  QPushButton* close = buttons->addButton(tr("Закрыть"), QDialogButtonBox::RejectRole);
  connect(folder, &QPushButton::clicked, this, [this] { pressOpenFolder(); });
  connect(again, &QPushButton::clicked, this, [this] { reload(); });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel(tr("Последние печати, новые сверху:")));
  v->addWidget(text_, 1);
  v->addWidget(where);
  v->addWidget(buttons);
  resize(720, 480);
}

void PrintLogView::reload() {
  const QStringList runs = LastPrintRuns(ReadTail(logPath_), kRunsShown);
  text_->setPlainText(runs.isEmpty() ? tr("В журнале пока нет печатей.") : runs.join(QLatin1Char('\n')));
  // Puts the view at the top, where the newest run is.
  text_->moveCursor(QTextCursor::Start);
}

void PrintLogView::pressOpenFolder() {
  const QString folder = QFileInfo(logPath_).absolutePath();
  // The folder is the log's absolute directory; if the service cannot open it, an error names the
  // folder with native separators.
  if (!ui_->openDocument(folder))
    ui_->showError(this, QStringLiteral("DM/PL Laser Velmar"),
                   WithFullStop(tr("Не удалось открыть папку журнала %1").arg(QDir::toNativeSeparators(folder))));
}

}  // namespace velmar
