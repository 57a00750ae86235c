// The job and the machine link on the window: compile, the direct commands
// and the print run.
#include "app/MainForm.h"
#include "job/BurnPreview.h"
#include "job/DmplJob.h"
#include "job/JobFigures.h"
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
  walked_ = {pixelSize, passes, picture->width(), picture->height()};
  CompileProgress progress = printSheet->compileProgress();
  JobLines = std::make_shared<const JobText>(CompileJob<Writer>(*picture, pixelSize, passes, progress));
  progress.showLabels();
  return true;
}

template bool TMainForm::walkView<DmplLineWriter>();
template bool TMainForm::walkView<HpglLineWriter>();

void TMainForm::compile() {
  if (jobBusy()) return;
  // The memo, the figures and the burn preview never show a job that no
  // longer exists. A preview that was shown comes back for the new job.
  const bool previewShown = printSheet->burnPreviewShown();
  printSheet->showJob(nullptr);
  printSheet->showFigures(std::nullopt);
  printSheet->setBurnPreviewAvailable(false);
  burnPreview_.reset();
  if (!walkView<DmplLineWriter>()) return;
  compiled_ = walked_;
  printSheet->showJob(JobLines);
  printSheet->showFigures(FiguresOfJob(*JobLines), ExtentOf(compiled_.width, compiled_.height, compiled_.pixelSize));
  printSheet->setButtonEnabled(PrintButton::Print, true);
  printSheet->setBurnPreviewAvailable(true);
  printSheet->setBurnPreviewShown(previewShown);
}

// The preview is decoded from the memo's job, the one the last compile
// made, once per compile; it never becomes the view picture.
void TMainForm::showBurnPreview(bool shown) {
  const std::shared_ptr<const JobText> job = printSheet->shownJob();
  if (!shown || !job) {
    image->showInstead(nullptr);
    image->setMark(std::nullopt);
    return;
  }
  if (!burnPreview_) burnPreview_ = std::make_shared<const Picture>(BurnPreview(*job, compiled_));
  image->showInstead(burnPreview_);
  markLine(printSheet->selectedLine());
}

void TMainForm::markLine(std::optional<std::size_t> line) {
  std::optional<QRect> mark;
  const std::shared_ptr<const JobText> job = printSheet->shownJob();
  if (line && job && *line < job->lineCount() && image->showsInstead()) {
    const std::optional<BurnSegment> segment = SegmentOfLine(job->line(*line), compiled_);
    if (segment && segment->endColumn > segment->firstColumn)
      mark = QRect(segment->firstColumn, segment->row, segment->endColumn - segment->firstColumn, 1);
  }
  image->setMark(mark);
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
