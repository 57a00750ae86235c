#pragma once

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>

#include <QComboBox>

#include "app/CompileProgress.h"
#include "app/JobListModel.h"
#include "job/GcodeFigures.h"
#include "job/GcodeJob.h"
#include "job/JobFigures.h"
#include "job/JobOrigin.h"
#include "job/JobText.h"
#include "link/PrintLog.h"
#include "link/Machines.h"
#include "link/PrintRun.h"

class QAction;

namespace velmar {

// "Печать": the compile settings, the job memo, the compile and export
// buttons, the print run's labels and its four buttons. The sheet is the
// print run's view; errors of the run go to the window's error box through
// the handler given to the constructor.
//
// The settings, the memo and the figures scroll; the run's state, its count
// and the four buttons stay below them, in sight at every window size.
// Nothing that appears or grows stands above a control: the texts that come
// and go are after all the controls of the part that scrolls.
class PrintSheet : public QWidget, public PrintView {
  Q_OBJECT

 public:
  // The window's actions that the picture buttons follow.
  struct Actions {
    QAction* compile;
    QAction* exportPlot;
    QAction* print;
    QAction* start;
    QAction* pause;
    QAction* stop;
  };

  PrintSheet(const Actions& actions, std::function<void(const QString&)> showError, QWidget* parent = nullptr);

  int passes() const;
  int pixelSize() const;
  void setPasses(int passes);
  void setPixelSize(int pixelSize);

  // The memo shows this job (nullptr: empty).
  void showJob(std::shared_ptr<const JobText> job);
  const std::shared_ptr<const JobText>& shownJob() const { return jobModel_->job(); }
  const QAbstractItemModel* memoModel() const { return jobModel_; }

  // The line selected in the memo (the current one), if any.
  std::optional<std::size_t> selectedLine() const;
  // Selects a memo line as a click does.
  void selectLine(std::size_t line);

  // The burn preview's check box: ticking it shows what the job burns in the
  // view. Unticked and disabled while there is no job.
  void setBurnPreviewAvailable(bool available);
  bool burnPreviewAvailable() const { return burnPreviewBox_->isEnabled(); }
  bool burnPreviewShown() const { return burnPreviewBox_->isChecked(); }
  void setBurnPreviewShown(bool shown) { burnPreviewBox_->setChecked(shown); }

  // The figures of the compiled job, under the memo, and the answers its
  // print waits for; nothing: none shown.
  void showFigures(std::optional<JobFigures> figures, std::int64_t answers = 0, JobExtent extent = {});
  // The job was made from an earlier picture or other settings: the
  // figures say so in words until the next Compile.
  void setJobStale(bool stale);
  bool jobStale() const { return jobStale_; }
  QString staleText() const { return jobStale_ ? stale_->text() : QString(); }
  QString figuresText() const { return figures_->text(); }
  // The machine's step in mm per machine unit, when the operator set one
  // (0: not set); the extent is then also shown in mm.
  double stepMm() const;
  void setStepMm(double mm);

  // Where the job starts on the machine, in machine units; with a step also
  // shown and entered in mm. Moving it marks a compiled job as stale.
  JobOrigin origin() const;
  void setOrigin(JobOrigin origin);
  // The machine's travel the operator set (0 on an axis: no limit there).
  MachineLimit machineLimit() const;
  void setMachineLimit(MachineLimit limit);

  // The progress hook of a compile or an export: it writes the "Pass:" and
  // "Line:" captions.
  CompileProgress compileProgress() { return CompileProgress(passCaption_, lineCaption_); }
  QString passCaption() const { return passCaption_->text(); }
  QString lineCaption() const { return lineCaption_->text(); }

  // What the print run's labels show.
  QString runStatus() const { return sleeps_->text(); }
  QString runCount() const { return writed_->text(); }
  QString runCountCaption() const { return writedCaption_->text(); }
  // The machine's silence, in red (empty: none to report).
  QString silenceText() const { return silence_->isHidden() ? QString() : silence_->text(); }
  // «Как после ответа»: goes on as if the machine had answered; offered while
  // the machine is silent after a block during which a stray byte came.
  bool goOnAvailable() const { return !goOnButton_->isHidden(); }
  void pressGoOn() { goOnButton_->click(); }
  // A wait after an answer that a Start has taught: what it adds to the
  // whole time.
  QString taughtText() const { return taught_->text(); }
  // The progress of the current or last run: the bar's value in thousandths
  // of the run's bytes, and the lines under it.
  int progressPermille() const { return progressBar_->value(); }
  QString progressText() const { return progress_->text(); }

  // The wait after a handshake as the operator set it: nothing for the
  // rules of Start and Pause, or seconds (0: go on at once).
  std::optional<int> waitSetting() const;
  void setWaitSetting(std::optional<int> seconds);
  // What the run's waits are and will be (from the run's figures, also
  // while no run goes on).
  void showWait(const RunProgress& progress);
  QString waitText() const { return wait_->text(); }
  QString failureText() const { return sleeps_->text(); }

  // "Продолжить со строки…", offered after a print that did not end.
  void setResumeAvailable(bool available) { resumeButton_->setEnabled(available); }
  bool resumeAvailable() const { return resumeButton_->isEnabled(); }
  void pressResume() { resumeButton_->click(); }
  void pressLog() { logButton_->click(); }
  void pressFrame() { frameButton_->click(); }
  // The job being printed; the memo follows its lines while it shows it.
  void setPrintedJob(std::shared_ptr<const JobText> job) { printedJob_ = std::move(job); }

  bool buttonEnabled(PrintButton button) const { return button_(button)->isEnabled(); }
  // Clicks a print button as the operator does (a disabled one does nothing).
  void pressButton(PrintButton button) { button_(button)->click(); }
  // Sets one button directly, outside the run's state.
  void setButtonEnabled(PrintButton button, bool enabled) { button_(button)->setEnabled(enabled); }
  // A job is ready for Print (a Compile made it); a run takes it.
  void setPrintable(bool printable);

  // The protocol of the machine the sheet's words are about.
  void setProtocol(const MachineProtocol& protocol);

  // «Станок»: the machine the job is compiled and printed for, from the
  // list of machines. The G-code settings show only for a machine that
  // takes G-code, the controller's commands only for one that has them.
  const Machine& machine() const;
  void setMachine(const Machine& machine);
  // By the machine's key (the settings' and the tests'); an unknown key
  // changes nothing.
  void setMachine(std::string_view key);
  // The G-code settings of the sheet (mode, feed, powers, acceleration,
  // overscan, one way); the step, the pixel, the passes and the origin are
  // the caller's to fill in.
  GcodeSettings gcodeSettings() const;
  void setGcodeSettings(const GcodeSettings& settings);
  // The figures of a compiled G-code job (nothing: none shown).
  void showGcodeFigures(std::optional<GcodeFigures> figures);
  // "$X" and "$H" for a GRBL controller, as the operator presses them.
  void pressUnlock() { unlockButton_->click(); }
  void pressHome() { homeButton_->click(); }

  // PrintView: the run reports, the sheet words it.
  void showRun(const RunProgress& progress) override;
  void runFinished(RunOutcome outcome) override { emit runEnded(outcome); }
  void showError(const EComPort& error) override;
  void logNotWritten(const QString& path, int error) override;
  // The words of the state line for a run's state and figures.
  QString stateText(const RunProgress& progress) const;

 signals:
  void burnPreviewToggled(bool shown);
  // «Проходов», «Размер пикселя» or the origin moved.
  void settingsChanged();
  void waitSettingChanged(std::optional<int> seconds);
  void lineSelected(std::optional<std::size_t> line);
  void runEnded(RunOutcome outcome);
  void resumePressed();
  void goOnPressed();
  void machineChanged();
  void unlockPressed();
  void homePressed();
  void logPressed();
  void framePressed();

 private:
  QToolButton* button_(PrintButton button) const;
  void writeFigures();
  void writeGcodeFigures();
  void adoptFullPower(int fullPower);
  void showOriginInMm();
  void applyButtons();
  void showTaughtWait(const RunProgress& progress);
  // What the machine did of its stop, as far as it confirmed it.
  QString stopStepsText(const std::vector<StepReport>& steps) const;

  std::function<void(const QString&)> showError_;
  QSlider* passesBar_;
  QLabel* passesValue_;
  QSlider* pixelBar_;
  QLabel* pixelValue_;
  QTableView* memo_;
  JobListModel* jobModel_;
  QCheckBox* burnPreviewBox_;
  QLabel* figures_;
  QLineEdit* stepEdit_;
  QSpinBox* originYBox_;
  QSpinBox* originXBox_;
  QDoubleSpinBox* originYMmBox_;
  QDoubleSpinBox* originXMmBox_;
  QSpinBox* limitYBox_;
  QSpinBox* limitXBox_;
  bool syncingOrigin_ = false;
  std::optional<JobFigures> shownFigures_;
  std::optional<GcodeFigures> shownGcodeFigures_;
  QComboBox* machineBox_;
  QWidget* gcodeGroup_;
  QWidget* controllerGroup_;
  QWidget* waitRow_;
  QComboBox* gcodeModeBox_;
  QSpinBox* feedBox_;
  QSpinBox* fullPowerBox_;
  QSpinBox* lowPowerBox_;
  QSpinBox* highPowerBox_;
  QDoubleSpinBox* accelBox_;
  QDoubleSpinBox* overscanBox_;
  QCheckBox* oneWayBox_;
  QPushButton* unlockButton_;
  QPushButton* homeButton_;
  std::int64_t shownAnswers_ = 0;
  const MachineProtocol* protocol_;
  std::shared_ptr<const JobText> printedJob_;
  JobExtent shownExtent_;
  QLabel* lineCaption_;
  QLabel* passCaption_;
  QLabel* sleeps_;  // what the run is doing
  QLabel* writedCaption_;
  QLabel* writed_;  // bytes sent, or seconds counted in a wait
  QProgressBar* progressBar_;
  QLabel* progress_;
  QLabel* stale_;
  QLabel* wait_;     // the wait the run is in, and what the next handshake gets
  QLabel* silence_;  // how long the machine has been silent, and the print log's trouble
  QLabel* taught_;   // what a taught wait adds to the whole time
  QPushButton* goOnButton_;
  QScrollArea* body_;
  QSpinBox* waitBox_;
  bool jobStale_ = false;
  bool printable_ = false;
  RunProgress shown_;
  bool silenceShown_ = false;
  QString logTrouble_;
  WaitKind nextWait_ = WaitKind::UntilStart;  // what the next answer gets, for the whole time
  qint64 nextWaitSeconds_ = 0;
  QPushButton* resumeButton_;
  QPushButton* logButton_;
  QPushButton* frameButton_;
  QToolButton* compileButton_;
  QToolButton* exportButton_;
  QToolButton* printButton_;
  QToolButton* startButton_;
  QToolButton* pauseButton_;
  QToolButton* stopButton_;
};

}  // namespace velmar
