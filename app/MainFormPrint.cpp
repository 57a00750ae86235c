// The job and the machine link on the window: compile, the direct commands
// and the print run.
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <stdexcept>

#include "app/MainForm.h"
#include "app/ErrorTexts.h"
#include "app/Numbers.h"
#include "app/ProtocolWords.h"
#include "job/BurnPreview.h"
#include "job/DmplJob.h"
#include "job/GcodeFigures.h"
#include "job/GcodeJob.h"
#include "link/Machines.h"
#include "job/Frame.h"
#include "job/JobFigures.h"
#include "job/HpglJob.h"

namespace velmar {

// The walk of Compile and of the export. It turns the event loop; a second
// walk started from there, or a print, would replace the job while it is
// being built, so both are refused meanwhile (and while a print sends it).
// `build` makes the job from the picture, the geometry read off the sheet
// as the walk began, and the progress.
template <class Build>
bool TMainForm::buildJob(JobFamily family, Build build) {
  if (jobBusy()) return false;
  compiling_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{compiling_};

  flushPreview();
  JobLines.reset();
  // Held for the whole walk: a preview started meanwhile gets a picture of
  // its own.
  const std::shared_ptr<const Picture> picture = image->sharedPicture();
  walked_ = {printSheet->pixelSize(), printSheet->passes(), picture->width(), picture->height(), printSheet->origin()};
  walkedPicture_ = picture;
  CompileProgress progress = printSheet->compileProgress();
  JobLines = std::make_shared<const JobText>(build(*picture, walked_, progress));
  walkedFamily_ = family;
  progress.showLabels();
  return true;
}

template <class Writer>
bool TMainForm::walkView() {
  return buildJob(JobFamily::Dmpl, [](const Picture& picture, const BurnGeometry& g, CompileProgress& progress) {
    return CompileJob<Writer>(picture, g.pixelSize, g.passes, progress, g.origin);
  });
}

template bool TMainForm::walkView<DmplLineWriter>();
template bool TMainForm::walkView<HpglLineWriter>();

void TMainForm::refusePastLimit() {
  const MachineLimit limit = printSheet->machineLimit();
  if (limit.y <= 0 && limit.x <= 0) return;
  flushPreview();
  const std::optional<JobReach> reach =
      ReachOfWalk(image->picture(), printSheet->pixelSize(), printSheet->passes(), printSheet->origin());
  if (!reach) return;
  const std::optional<LimitBreach> breach = CheckLimit(*reach, limit);
  if (!breach) return;
  throw std::runtime_error((BreachText(*breach) + tr(" Сдвиньте начало или уменьшите картинку; задание не "
                                                     "компилировалось."))
                               .toStdString());
}

QString TMainForm::BreachText(const LimitBreach& breach) {
  return tr("Задание выйдет за предел станка по %1: дойдёт до %2 ед. при пределе %3 ед.")
      .arg(breach.axis == LimitAxis::Y ? QStringLiteral("Y") : QStringLiteral("X"),
           Numbers::whole(static_cast<qint64>(breach.reach)), Numbers::whole(static_cast<qint64>(breach.limit)));
}

void TMainForm::compile() {
  if (jobBusy()) return;
  if (printSheet->machine().protocol->jobFamily() == JobFamily::Gcode) {
    compileGcode();
    return;
  }
  refusePastLimit();
  const bool previewShown = dropShownJob();
  if (!walkView<DmplLineWriter>()) return;
  showCompiledJob(previewShown);
}

// The memo, the figures and the burn preview never show a job that no
// longer exists. Returns whether the burn preview was shown: it comes back
// for the new job.
bool TMainForm::dropShownJob() {
  const bool previewShown = printSheet->burnPreviewShown();
  printSheet->showJob(nullptr);
  printSheet->showFigures(std::nullopt);
  printSheet->showGcodeFigures(std::nullopt);
  ++figuresGeneration_;
  printSheet->setBurnPreviewAvailable(false);
  burnPreview_.reset();
  return previewShown;
}

void TMainForm::showCompiledJob(bool previewShown) {
  compiled_ = walked_;
  compiledFamily_ = walkedFamily_;
  printSheet->showJob(JobLines);
  countFigures(JobLines, ExtentOf(compiled_.width, compiled_.height, compiled_.pixelSize));
  printSheet->setPrintable(true);
  printSheet->setJobStale(false);
  printSheet->setBurnPreviewAvailable(true);
  printSheet->setBurnPreviewShown(previewShown);
}

// The settings of a G-code job from the sheet; the step is needed for mm.
GcodeSettings TMainForm::gcodeSettingsOfSheet() const {
  GcodeSettings settings = printSheet->gcodeSettings();
  settings.stepMm = printSheet->stepMm();
  settings.pixelSize = printSheet->pixelSize();
  settings.passes = settings.mode == GcodeBurnMode::Gray ? 1 : printSheet->passes();
  const JobOrigin origin = printSheet->origin();
  settings.originXmm = static_cast<double>(origin.x) * settings.stepMm;
  settings.originYmm = static_cast<double>(origin.y) * settings.stepMm;
  return settings;
}

QString TMainForm::GcodeProblemText(GcodeProblem problem) {
  switch (problem) {
    case GcodeProblem::Step: return tr("Для G-кода нужен «Шаг, мм»: размер единицы станка в миллиметрах");
    case GcodeProblem::PixelSize: return tr("Размер пикселя вне 1…100");
    case GcodeProblem::Passes: return tr("Проходов для оттенков — один; для вкл/выкл — от 1 до 255");
    case GcodeProblem::Feed: return tr("Подача вне допустимого");
    case GcodeProblem::FullPower: return tr("Полная мощность ($30) вне допустимого");
    case GcodeProblem::PowerRange: return tr("Мощности должны идти так: 0 ≤ от ≤ до ≤ $30, и «до» больше нуля");
    case GcodeProblem::Overscan: return tr("Перебег слишком велик");
    case GcodeProblem::Acceleration: return tr("Ускорение должно быть больше нуля");
    case GcodeProblem::Origin: return tr("Начало слишком далеко");
  }
  return {};
}

// A G-code job for a GRBL controller, from the same picture and sheet.
void TMainForm::compileGcode() {
  const GcodeSettings settings = gcodeSettingsOfSheet();
  if (const std::optional<GcodeProblem> problem = CheckGcodeSettings(settings))
    throw std::runtime_error((GcodeProblemText(*problem) + tr("; задание не компилировалось.")).toStdString());
  const bool previewShown = dropShownJob();
  if (!buildJob(JobFamily::Gcode, [&settings](const Picture& picture, const BurnGeometry&, CompileProgress& progress) {
        return CompileGcode(picture, settings, progress);
      }))
    return;
  // The machine's travel: where the head goes, run-ups included.
  const MachineLimit limit = printSheet->machineLimit();
  if ((limit.x > 0 || limit.y > 0) && settings.stepMm > 0) {
    if (const std::optional<LimitBreach> breach =
            CheckLimit(GcodeReachInUnits(GcodeTravelBox(*JobLines), settings.stepMm), limit)) {
      JobLines.reset();
      throw std::runtime_error((BreachText(*breach) + tr(" Сдвиньте начало или уменьшите картинку; задание не "
                                                         "компилировалось."))
                                   .toStdString());
    }
  }
  walkedGcode_ = settings;
  showCompiledJob(previewShown);
}

// The figures take one more pass over the job's text (a second or so for a
// job of 600 MB), so they are counted beside the window, which shows the job
// at once and the figures when they are ready. A newer compile makes the
// older count's result void.
void TMainForm::countFigures(std::shared_ptr<const JobText> job, JobExtent extent) {
  if (figuresThread_.joinable()) figuresThread_.join();
  const quint64 generation = ++figuresGeneration_;
  const MachineProtocol& protocol = printRun->protocol();
  if (compiledFamily_ == JobFamily::Gcode) {
    GrblMachine machine;
    machine.accelX = machine.accelY = walkedGcode_.accelMmS2;
    figuresThread_ = std::thread([this, job = std::move(job), generation, machine] {
      std::optional<GcodeFigures> figures;
      try {
        figures = FiguresOfGcodeJob(*job, machine);
      } catch (const std::exception&) {
        // A compiled job always reads back; nothing to show otherwise.
      }
      QMetaObject::invokeMethod(
          this,
          [this, figures, generation] {
            if (generation == figuresGeneration_) printSheet->showGcodeFigures(figures);
          },
          Qt::QueuedConnection);
    });
    return;
  }
  figuresThread_ = std::thread([this, job = std::move(job), extent, generation, &protocol] {
    std::optional<JobFigures> figures;
    std::int64_t answers = 0;
    try {
      figures = FiguresOfJob(*job);
      answers = protocol.answersFor(*job);
    } catch (const std::exception&) {
      // A compiled job always reads back; nothing to show otherwise.
    }
    QMetaObject::invokeMethod(
        this,
        [this, figures, answers, extent, generation] {
          if (generation == figuresGeneration_) printSheet->showFigures(figures, answers, extent);
        },
        Qt::QueuedConnection);
  });
}

void TMainForm::waitForFigures() {
  if (figuresThread_.joinable()) figuresThread_.join();
  QCoreApplication::sendPostedEvents(this);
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
  if (!burnPreview_) {
    burnPreview_ = std::make_shared<const Picture>(compiledFamily_ == JobFamily::Gcode ? GcodeBurnPreview(*job)
                                                                                           : BurnPreview(*job, compiled_));
  }
  image->showInstead(burnPreview_);
  markLine(printSheet->selectedLine());
}

void TMainForm::markLine(std::optional<std::size_t> line) {
  std::optional<QRect> mark;
  const std::shared_ptr<const JobText> job = printSheet->shownJob();
  if (line && job && *line < job->lineCount() && image->showsInstead() && compiledFamily_ == JobFamily::Dmpl) {
    const std::optional<BurnSegment> segment = SegmentOfLine(job->line(*line), compiled_);
    if (segment && segment->endColumn > segment->firstColumn)
      mark = QRect(segment->firstColumn, segment->row, segment->endColumn - segment->firstColumn, 1);
  }
  image->setMark(mark);
}

// A controller's own command (unlock, home): one line, run as the print runs.
void TMainForm::sendControllerLine(ControllerCommand command) {
  const MachineProtocol& protocol = *printSheet->machine().protocol;
  if (!protocol.abilities().controllerCommands) return;
  auto lines = std::make_shared<JobText>();
  lines->addLine(protocol.controllerLine(command));
  printRun->sendLines(portBar->portName(), std::move(lines));
}

void TMainForm::machineChosen() {
  if (printRun->isRunning()) return;
  const MachineProtocol& protocol = *printSheet->machine().protocol;
  printRun->setProtocol(protocol);
  printSheet->setProtocol(protocol);
  logTexts_.setMachine(&protocol);
  portBar->setDirectCommandsEnabled(protocol.abilities().directCommands);
  markStaleJob();
}

void TMainForm::refuseOtherMachine(JobFamily family) const {
  const Machine& machine = printSheet->machine();
  if (machine.protocol->jobFamily() == family) return;
  throw std::runtime_error(
      ErrorTexts::otherMachine(family, machine.protocol->jobFamily(), WordsFor(machine).machineName()).toStdString());
}

void TMainForm::sendTest() { printRun->sendTest(portBar->portName()); }
void TMainForm::sendCalibration() { printRun->sendCalibration(portBar->portName()); }
void TMainForm::sendLine1000() { printRun->sendLine1000(portBar->portName()); }

// The frame of the job in the memo, from its own run lines.
void TMainForm::traceFrame() {
  const std::shared_ptr<const JobText> job = printSheet->shownJob();
  if (!job) throw std::runtime_error(tr("Сначала нажмите «Компиляция»: рамка берётся из задания").toStdString());
  if (compiledFamily_ == JobFamily::Gcode) {
    // A G-code machine traces the box of the burns with G0: the laser off.
    const GcodeBoxes boxes = GcodeBoxesOf(*job);
    if (!boxes.burn) throw std::runtime_error(tr("Задание ничего не выжигает: рамки нет").toStdString());
    const std::optional<GcodeBox>& box = boxes.burn;
    refuseOtherMachine(compiledFamily_);
    // The limit may have been set after the job was compiled: the job's
    // travel, run-ups included, as at compiling.
    const MachineLimit limit = printSheet->machineLimit();
    if ((limit.x > 0 || limit.y > 0) && walkedGcode_.stepMm > 0) {
      if (const std::optional<LimitBreach> breach =
              CheckLimit(GcodeReachInUnits(boxes.travel, walkedGcode_.stepMm), limit))
        throw std::runtime_error((BreachText(*breach) + tr(" Рамка не отправлена.")).toStdString());
    }
    printRun->sendLines(portBar->portName(), std::make_shared<const JobText>(GcodeFrameJob(*box)));
    return;
  }
  const std::optional<JobBounds> bounds = BoundsOfRuns(*job);
  if (!bounds) throw std::runtime_error(tr("Задание ничего не выжигает: рамки нет").toStdString());
  refuseOtherMachine(compiledFamily_);
  // The limit may have been set after the job was compiled.
  if (const std::optional<LimitBreach> breach =
          CheckLimit(JobReach{bounds->yMax, bounds->xMax}, printSheet->machineLimit()))
    throw std::runtime_error((BreachText(*breach) + tr(" Рамка не отправлена.")).toStdString());
  printRun->sendFrame(portBar->portName(), FrameCommand(*bounds));
}

bool TMainForm::jobIsStale() const {
  if (!JobLines || !walkedPicture_) return false;
  if (printSheet->machine().protocol->jobFamily() != walkedFamily_) return true;
  if (walkedFamily_ == JobFamily::Gcode && gcodeSettingsOfSheet() != walkedGcode_) return true;
  if (printSheet->pixelSize() != walked_.pixelSize || printSheet->passes() != walked_.passes ||
      printSheet->origin() != walked_.origin)
    return true;
  const std::shared_ptr<const Picture> now = image->sharedPicture();
  // A picture that was edited or replaced has been copied away from the one
  // the walk holds; one that came back unchanged (a dropped preview) is
  // equal to it.
  return now != walkedPicture_ && !(*now == *walkedPicture_);
}

void TMainForm::markStaleJob() { printSheet->setJobStale(!compiling_ && jobIsStale()); }

void TMainForm::stopPrintForClose() {
  constexpr int kStopLimitMs = 5000;
  if (printRun->isRunning()) printRun->stopAndWait(kStopLimitMs);
  printRun->shutdown();
}

void TMainForm::print() {
  // The job is sent as the last compile or export left it, and never while
  // a compile is still building it.
  if (compiling_ || printRun->isRunning()) return;
  // Another family's job is refused before the question whether to send it.
  if (JobLines) refuseOtherMachine(walkedFamily_);
  markStaleJob();
  if (printSheet->jobStale() &&
      !ui_->ask(this, QString::fromUtf8(kApplicationTitle),
                tr("Задание сделано из прежней картинки или с другими настройками, а не из того, что на "
                   "экране. Всё равно отправить его на станок?")))
    return;
  printFrom(JobLines, walkedFamily_, 0);
}

void TMainForm::printFrom(std::shared_ptr<const JobText> job, JobFamily family, std::size_t fromLine) {
  if (printRun->isRunning() || !job) return;
  refuseOtherMachine(family);
  printSheet->setPrintedJob(job);
  const bool couldResume = printSheet->resumeAvailable();
  printSheet->setResumeAvailable(false);
  try {
    printRun->print(portBar->portName(), std::move(job), fromLine);
  } catch (const EComPort&) {
    // The port would not open: nothing was sent, so a stopped print can
    // still go on from where it was.
    printSheet->setResumeAvailable(couldResume);
    throw;
  }
  printedFamily_ = family;
  // The run has taken the job: Print waits for the next Compile. Commands
  // (a frame, an unlock) take none.
  if (printRun->isRunning()) printSheet->setPrintable(false);
}

void TMainForm::printEnded(RunOutcome outcome) {
  // A command ("$X", "$H", a frame) leaves the print it came after as it
  // was: unlocking after an alarm is the way to go on with it.
  if (printRun->lastRunWasCommand()) return;
  // After a Stop, a failure or an unplug the job can go on from a line.
  printSheet->setResumeAvailable(outcome != RunOutcome::Ended && printRun->lastJob() != nullptr);
  lineAtRunEnd_ = printSheet->selectedLine();
}

// Offers the line after the last one the machine answered for, or the line
// the operator selected in the memo since the run ended.
void TMainForm::resumePrint() {
  const std::shared_ptr<const JobText> job = printRun->lastJob();
  if (!job || job->lineCount() < 2 || printRun->isRunning()) return;
  refuseOtherMachine(printedFamily_);
  const int last = static_cast<int>(job->lineCount() - 1);
  std::size_t offered = printRun->resumeLine();
  const std::optional<std::size_t> selected = printSheet->selectedLine();
  if (selected && selected != lineAtRunEnd_ && printSheet->shownJob() == job) offered = *selected;
  const QLocale russian;  // the language chosen for the window
  const QString answered = printRun->lastAnsweredLine()
                               ? russian.toString(static_cast<qulonglong>(*printRun->lastAnsweredLine()))
                               : tr("нет");
  const QString handed = printRun->lastHandedLine()
                             ? russian.toString(static_cast<qulonglong>(*printRun->lastHandedLine()))
                             : tr("нет");
  const QString label = tr("Станок ответил за строки до %1, порту отдана строка %2.\n"
                                       "Сначала уйдёт строка заголовка, затем строки с выбранной до %3.\n"
                                       "Продолжить со строки:")
                            .arg(answered, handed, russian.toString(last));
  const std::optional<int> line = ui_->askNumber(this, QString::fromUtf8(kApplicationTitle), label,
                                                 static_cast<int>(std::min<std::size_t>(offered, last)), 1, last);
  if (!line) return;
  printFrom(job, printedFamily_, static_cast<std::size_t>(*line));
}

void TMainForm::openPrintLog() {
  const QString path = printRun->logPath();
  if (!QFileInfo::exists(path)) throw std::runtime_error(tr("Журнал печати пока пуст: %1").arg(path).toStdString());
  ShowPrintLog(path);
}

void TMainForm::startPrint() { printRun->start(); }
void TMainForm::setPrintWait(std::optional<int> seconds) {
  printRun->setFixedWait(seconds);
  printSheet->showWait(printRun->progress());
}
void TMainForm::pausePrint() { printRun->pause(); }
void TMainForm::stopPrint() { printRun->stop(); }

}  // namespace velmar
