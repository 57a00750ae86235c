// Velmar: prepares pictures for a raster laser engraver and drives it.
#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>
#include <QSettings>
#include <cstring>

#include "app/Language.h"
#include "app/MainForm.h"
#include "app/WindowSettings.h"
#include "workspace/PictureFiles.h"

namespace {

void DescribeOptions(QCommandLineParser& options) {
  options.setApplicationDescription(
      QStringLiteral("Prepares a picture for a raster laser engraving machine and drives the machine."));
  options.addHelpOption();
  options.addVersionOption();
  options.addPositionalArgument(
      QStringLiteral("PICTURE"),
      QStringLiteral("A picture to open at start: %1.").arg(QString::fromStdString(velmar::PictureFormatNames("or"))));
}

// Matches whole arguments exactly, so "--help" is found but a combined form such as "--help=x" is
// not; those are left to the full parser.
bool AsksForHelpOrVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
      if (std::strcmp(argv[i], option) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version work without a display: they are answered before
  // the window system is asked for.
  if (AsksForHelpOrVersion(argc, argv)) {
    // A QCoreApplication needs no window system, which is what lets help and version work without
    // a display.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmar"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMAR_VERSION));
    QCommandLineParser options;
    DescribeOptions(options);
    options.process(app);  // prints and exits
    return 0;
  }

  QApplication app(argc, argv);  // takes Qt's own options out of the list
  QApplication::setApplicationName(QString::fromUtf8(velmar::TMainForm::kApplicationTitle));
  QApplication::setApplicationVersion(QStringLiteral(VELMAR_VERSION));
  QCommandLineParser options;
  DescribeOptions(options);
  // Parses the arguments that remain after the window system's own options are removed, and ends
  // the run on an unknown option.
  options.process(app);

  const std::unique_ptr<QSettings> store = velmar::OpenUserSettings();
  const velmar::WindowSettings remembered = velmar::ReadWindowSettings(*store);
  // The language is settled from the remembered choice and the system's UI languages before the
  // window object exists.
  velmar::UseLanguage(velmar::ChooseLanguage(remembered.language, QLocale::system().uiLanguages()));
  velmar::TMainForm MainForm;
  // The remembered settings go in before show, so the window first appears with its stored
  // placement.
  MainForm.applySettings(remembered);
  MainForm.show();
  if (!options.positionalArguments().isEmpty()) {
    const QString picture = options.positionalArguments().first();
    // Only the first positional argument is opened, and it is opened through guarded after the
    // window is already showing.
    MainForm.guarded([&] { MainForm.openPicture(picture); });
  }
  const int status = app.exec();
  // Whatever the window holds when the event loop returns is written back, including values the
  // user changed during the run.
  velmar::WriteWindowSettings(*store, MainForm.settings());
  return status;
}
