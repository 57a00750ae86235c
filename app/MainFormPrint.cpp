// The job and the machine link on the window: compile, the direct commands
// and the print run.
#include "app/MainForm.h"
#include "job/DmplJob.h"
#include "job/HpglJob.h"

namespace velmar {

// The walk of Compile and of the export. It turns the event loop; a second
// walk started from there, or a print, would replace the job while it is
// being built, so both are refused meanwhile (and while a print sends it).
template <class Writer>
bool TMainForm::walkView() {
  if (jobBusy()) return false;
  compiling_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{compiling_};

  flushPreview();
  const int pixelSize = printSheet->pixelSize();
  const int passes = printSheet->passes();
  JobLines.reset();
  // Held for the whole walk: a preview started meanwhile gets a picture of
  // its own.
  const std::shared_ptr<const Picture> picture = image->sharedPicture();
  CompileProgress progress = printSheet->compileProgress();
  JobLines = std::make_shared<const JobText>(CompileJob<Writer>(*picture, pixelSize, passes, progress));
  progress.showLabels();
  return true;
}

template bool TMainForm::walkView<DmplLineWriter>();
template bool TMainForm::walkView<HpglLineWriter>();

void TMainForm::compile() {
  if (jobBusy()) return;
  // The memo never shows a job that no longer exists.
  printSheet->showJob(nullptr);
  if (!walkView<DmplLineWriter>()) return;
  printSheet->showJob(JobLines);
  printSheet->setButtonEnabled(PrintButton::Print, true);
}

void TMainForm::sendTest() { printRun->sendTest(portBar->portName()); }
void TMainForm::sendCalibration() { printRun->sendCalibration(portBar->portName()); }
void TMainForm::sendLine1000() { printRun->sendLine1000(portBar->portName()); }

void TMainForm::print() {
  // The job is sent as the last compile or export left it, and never while
  // a compile is still building it.
  if (compiling_) return;
  printRun->print(portBar->portName(), JobLines);
}

void TMainForm::startPrint() { printRun->start(); }
void TMainForm::pausePrint() { printRun->pause(); }
void TMainForm::stopPrint() { printRun->stop(); }

}  // namespace velmar
