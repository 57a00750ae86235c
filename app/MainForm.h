#pragma once

#include <QAction>
#include <QFrame>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QRubberBand>
#include <QSplitter>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <thread>

#include "app/ErrorTexts.h"
#include "app/HistoryBar.h"
#include "app/Icons.h"
#include "app/ImageAndMore.h"
#include "app/LogTexts.h"
#include "app/OperationTexts.h"
#include "app/PageControl.h"
#include "app/PortBar.h"
#include "app/PrintLogView.h"
#include "app/UiServices.h"
#include "app/WindowSettings.h"
#include "app/sheets/BinarySheet.h"
#include "app/sheets/BrightnessContrastSheet.h"
#include "app/sheets/DitheringSheet.h"
#include "app/sheets/EffectsSheet.h"
#include "app/sheets/LevelsSheet.h"
#include "app/sheets/PrintSheet.h"
#include "app/sheets/RgbSheet.h"
#include "app/sheets/SizeSheet.h"
#include "imaging/Picture.h"
#include "job/BurnPreview.h"
#include "job/JobFigures.h"
#include "job/JobText.h"
#include "link/PrintRun.h"
#include "workspace/History.h"
#include "workspace/PictureFiles.h"

namespace velmar {

// The one window of the program. It composes the picture view, one widget
// per sheet of the right-hand page control, the history bar and the port
// bar, and keeps the state that belongs to the window as a whole: the view
// picture, the committed picture, the job, the history, the print run. Its
// handlers read the sheets, call one core function and write results back;
// every control event reaches them through the error guard.
class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // ui: the dialogs and the error box; the window does not own it.
  explicit TMainForm(UiServices* ui = nullptr, QWidget* parent = nullptr);
  ~TMainForm() override;

  static const char* const kApplicationTitle;  // "DM/PL Laser Velmar"
  static const char* const kWindowCaption;     // "DM/PL laser Velmar"
  static const char* const kNoFileName;        // "Файл не загружен"

  // The sheets of the page control (their order is that of the table in
  // buildSheets).
  enum class Sheet { BrightnessContrast, Rgb, Binary, Effects, Levels, Dithering, Size, Print };

  // Runs a handler the way every control event does: an error ends the
  // handler and is shown in the error box.
  template <class F>
  void guarded(F&& handler) {
    try {
      handler();
    } catch (const FileError& e) {
      showError(ErrorTexts::file(e));
    } catch (const EComPort& e) {
      showError(ErrorTexts::port(e));
    } catch (const NoSuchLine& e) {
      showError(ErrorTexts::noSuchLine(e));
    } catch (const JobForOtherMachine& e) {
      showError(ErrorTexts::otherMachine(e));
    } catch (const NothingToCommit&) {
      showError(ErrorTexts::nothingToCommit());
    } catch (const OperationFailed& e) {
      showError(OperationTexts::failure(e));
    } catch (const std::bad_alloc&) {
      showError(ErrorTexts::outOfMemory());
    } catch (const std::exception& e) {
      showError(QString::fromUtf8(e.what()));
    } catch (...) {
      showError(tr("Неизвестная ошибка"));
    }
  }
  // The error box, with the full stop rule.
  void showError(const QString& message);

  void setUiServices(UiServices* ui) { ui_ = ui; }
  QString statusText() const { return portBar->statusText(); }
  void setStatusText(const QString& text) { portBar->setStatusText(text); }
  bool compiling() const { return compiling_; }
  // Builds the preview that a change event asked for, if it is not built yet.
  void flushPreview();
  // Waits until the figures of the last compile are counted and shown.
  void waitForFigures();
  // How many previews have been built so far.
  int previewsBuilt() const { return previewsBuilt_; }
  // Opens a picture file the way "Загрузить" does after its dialog: the
  // command line and a file dropped on the window come here too.
  void openPicture(const QString& fileName);
  // What the window remembers between runs, and putting it back.
  WindowSettings settings() const;
  void applySettings(const WindowSettings& settings);
  // True while edits have been committed since the last load or save.
  bool hasUnsavedEdits() const { return unsavedEdits_; }
  // Offers to save committed edits that were never saved; true when they
  // were saved or may be dropped.
  bool mayDropEdits(const QString& question);
  // Asks what closing would lose (a running print, unsaved edits); true
  // when the window may close.
  bool mayClose();
  // Places the window on the screens' available areas at its first show:
  // the remembered geometry where it lies whole on one of them, otherwise
  // centred on `preferred` at the design size or smaller.
  void placeOn(const QList<QRect>& availableAreas, const QRect& preferred);
  // The design's outer size, and the inner size without the menu bar.
  static constexpr QSize kDesignFrame{808, 651};
  static constexpr QSize kDesignClient{800, 596};
  PrintLogView* printLogView() const { return printLogView_; }
  // Turns the page control to a sheet, as a click on its tab does.
  void showSheet(Sheet sheet) { sheets->setCurrentIndex(pageOf(sheet)); }
  // The page of a sheet on the page control.
  int pageOf(Sheet sheet) const;

  // ---- state ----
  bool Dragging = false;
  QPoint DragOffset;
  struct Rect { int left = 0, top = 0, right = 0, bottom = 0; } ViewRect;
  EditHistory HistoryList;
  int HistoryIndex() const { return HistoryList.index(); }
  // The print run owns the block size, the stop request (also the
  // calibration state), the pause seconds and the pause timer.
  PrintRun* printRun = nullptr;
  LogTexts logTexts_;  // the print log in the window's language
  std::shared_ptr<const JobText> JobLines;  // none until the first compile or export
  Picture CommittedImage;
  QString CurrentFileName;
  FileDialog OpenDialog;
  FileDialog SaveDialog;

  // ---- regions ----
  IconList icons;
  QMenu* fileMenu = nullptr;
  QMenu* editMenu = nullptr;
  QMenu* languageMenu = nullptr;
  QFrame* imagePanel = nullptr;
  TImageAndMore* image = nullptr;
  QSplitter* splitter = nullptr;
  QWidget* rightPanel = nullptr;
  PageControl* sheets = nullptr;
  HistoryBar* historyBar = nullptr;
  PortBar* portBar = nullptr;

  // ---- sheets ----
  BrightnessContrastSheet* brightnessSheet = nullptr;
  RgbSheet* rgbSheet = nullptr;
  BinarySheet* binarySheet = nullptr;
  EffectsSheet* effectsSheet = nullptr;
  LevelsSheet* levelsSheet = nullptr;  // built, never shown
  DitheringSheet* ditheringSheet = nullptr;
  SizeSheet* sizeSheet = nullptr;
  PrintSheet* printSheet = nullptr;

  // ---- actions ----
  QAction *actUndo = nullptr, *actLoadFile = nullptr, *actRedo = nullptr, *actApply = nullptr,
          *actDestroy = nullptr, *actSaveFile = nullptr, *actExit = nullptr, *actStart = nullptr,
          *actStop = nullptr, *actPrint = nullptr, *actMake = nullptr, *actPause = nullptr,
          *actPltSave = nullptr;
  // Turns, mirrors, negative and crop: each one history step (menu "Правка").
  QAction *actRotateClockwise = nullptr, *actRotateCounterClockwise = nullptr, *actRotate180 = nullptr,
          *actMirrorLeftRight = nullptr, *actMirrorTopBottom = nullptr, *actNegative = nullptr, *actCrop = nullptr,
          *actCropByFrame = nullptr;  // checked: a drag on the picture frames the crop

 public slots:
  void exitProgram();
  // view: fit, zoom, pan
  void fitView();
  void resetZoom();
  void endDrag();

 public:
  // Wheel turned with the pointer at globalPos; true when the event was
  // handled.
  bool zoomByWheel(int wheelDelta, QPoint globalPos);
  // A button pressed on the view at (x, y) in its own coordinates.
  void beginDrag(Qt::MouseButton button, bool secondPressOfDoubleClick, int x, int y);
  // The pointer moved to (x, y) in the picture panel's coordinates.
  void dragTo(int x, int y);

 public slots:
  // direct commands
  void sendTest();
  void sendCalibration();
  void sendLine1000();
  // history
  void undo();
  void redo();
  void applyHistory();
  void destroyHistory();
  // picture files
  void loadFile();
  void saveFile();
  // print run
  void print();
  void startPrint();
  void pausePrint();
  void stopPrint();
  void setPrintWait(std::optional<int> seconds);
  // job output
  void compile();
  void compileGcode();
  GcodeSettings gcodeSettingsOfSheet() const;
  static QString GcodeProblemText(GcodeProblem problem);
  void sendControllerLine(ControllerCommand command);
  void machineChosen();
  // Throws, naming both, when the chosen machine does not take jobs of
  // `family`.
  void refuseOtherMachine(JobFamily family) const;
  void exportPlot();
  // adjustment sheets: a control changed, or Apply pressed; every sheet
  // says itself what its preview, its Apply and its reset are
  void sheetControlChanged(AdjustmentSheet* sheet);
  void sheetApply(AdjustmentSheet* sheet);
  void sheetChanging();
  // print sheet: the burn preview and the memo line it marks
  void showBurnPreview(bool shown);
  void resumePrint();
  void openPrintLog();
  void traceFrame();
  void markLine(std::optional<std::size_t> line);
  // "ru" or "en", from the language menu; used from the next start.
  void chooseLanguage(const QString& language);
  // A crop of the committed picture as one history step; false (nothing
  // done) when the rectangle does not lie inside it.
  bool cropTo(int x, int y, int width, int height);
  void cropAsked();
  // The crop framed by a drag on the view, in the view's own coordinates:
  // the press, the moves and the release, which crops to the pixels under
  // the frame (false: nothing cropped).
  void beginCropFrame(int x, int y);
  void moveCropFrame(int x, int y);
  bool endCropFrame();
  bool framingCrop() const { return cropFraming_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The adjustment sheets on the page control, in its order.
  QList<AdjustmentSheet*> adjustmentSheets() const;
  // The adjustment sheet on page index (each sits in its scrolling page), or
  // nullptr for a page that is none.
  AdjustmentSheet* adjustmentSheetAt(int index) const;
  void requestPreview(AdjustmentSheet* sheet);
  void dropPendingPreview();
  // Commits the view as a new step; false (nothing added) when it equals
  // the working picture.
  bool commitStep();
  // Runs a whole-picture edit on the committed picture and commits the
  // result as one history step, unless it changed nothing.
  void commitEdit(const std::function<void(Picture&)>& edit);
  // The status line and the sheets' figures describe the picture on screen.
  void describeShownPicture();
  void printFrom(std::shared_ptr<const JobText> job, JobFamily family, std::size_t fromLine);
  // Whether JobLines was walked from another picture or other settings than
  // the view and the sliders hold now; the sheet marks such a job.
  bool jobIsStale() const;
  void markStaleJob();
  // Closing during a print: Stop, and a few seconds for the stop strings to
  // leave before the port is closed regardless.
  void stopPrintForClose();
  void printEnded(RunOutcome outcome);
  void countFigures(std::shared_ptr<const JobText> job, JobExtent extent);
  template <class Build>
  bool buildJob(JobFamily family, Build build);
  template <class Writer>
  bool walkView();
  bool dropShownJob();
  void showCompiledJob(bool previewShown);
  // Throws, naming the limit, when the view's job at the sheet's origin
  // would pass the machine's limit; called before anything is cleared.
  void refusePastLimit();
  static QString BreachText(const LimitBreach& breach);
  void setUpFileDialogs();
  // The print log's view, made on first use and read again each time.
  void ShowPrintLog(const QString& path);
  // Save with its dialog; true when the picture was written.
  bool savePicture();
  // Compile and the export are refused while one of them runs (it turns the
  // event loop) and while a print sends the job.
  bool jobBusy() const { return compiling_ || printRun->isRunning(); }

  void buildActions();
  void buildLanguageMenu();
  void showLanguageChoice();
  void describeActions();
  void showFileNameInTitle();
  void buildWindow();
  void buildSheets();
  void wireHandlers();
  QAction* makeAction(const char* name, const QString& category, const QString& caption, int iconIndex);
  void sheetShown(int index);

  // Connects a signal to a handler through the error guard.
  template <class Sender, class Signal>
  void wire(Sender* sender, Signal signal, void (TMainForm::*handler)()) {
    connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
  }

  // The page control's sheets: one row each, in the order of their tabs.
  struct SheetPage {
    Sheet sheet;
    QWidget* widget;
    const char* caption;
  };
  std::vector<SheetPage> sheetPages_;
  // The "Правка" menu's operations, each run through the list of operations.
  std::vector<std::pair<QAction*, OperationTexts::MenuEntry>> editActions_;

  UiServices* ui_ = nullptr;
  std::unique_ptr<QtUiServices> ownUi_;
  bool firstShow_ = true;
  bool compiling_ = false;
  int currentSheet_ = 0;
  AdjustmentSheet* pendingPreview_ = nullptr;  // the sheet whose preview is to be built
  bool previewPosted_ = false;
  int previewsBuilt_ = 0;
  bool unsavedEdits_ = false;
  // False while Undo, Redo or Destroy show a step that is not the working
  // picture (CommittedImage); an edit then says where it went.
  bool shownIsWorking_ = true;
  bool cropFraming_ = false;
  QPoint cropStart_, cropEnd_;
  QRubberBand* cropBand_ = nullptr;
  bool closeConfirmed_ = false;
  bool geometryRestored_ = false;
  std::optional<std::size_t> lineAtRunEnd_;
  BurnGeometry walked_;    // what the last walk was made from
  std::shared_ptr<const Picture> walkedPicture_;  // the picture it walked
  BurnGeometry compiled_;  // what the memo's job was compiled from
  JobFamily walkedFamily_ = JobFamily::Dmpl;    // the kind of job the last walk made (JobLines)
  JobFamily compiledFamily_ = JobFamily::Dmpl;  // the memo's job's kind
  JobFamily printedFamily_ = JobFamily::Dmpl;   // the kind of the job the last print sent
  GcodeSettings walkedGcode_;  // the G-code settings of the last G-code job
  std::shared_ptr<const Picture> burnPreview_;  // decoded when first shown
  std::thread figuresThread_;
  quint64 figuresGeneration_ = 0;
  QPointer<PrintLogView> printLogView_;
  QString language_;  // chosen in the menu for the next start; empty: the system's
  QString saveFolder_;
  QString exportFolder_;
};

}  // namespace velmar
