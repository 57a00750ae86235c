#include "app/WindowSettings.h"

#include "app/WindowPlacement.h"
#include <cmath>

namespace velmar {

namespace {

int IntIn(const QSettings& store, const char* key, int min, int max, int fallback) {
  bool ok = false;
  const int value = store.value(QLatin1String(key)).toInt(&ok);
  return ok && value >= min && value <= max ? value : fallback;
}

QString Text(const QSettings& store, const char* key, const QString& fallback = {}) {
  const QVariant value = store.value(QLatin1String(key));
  return value.canConvert<QString>() ? value.toString() : fallback;
}

}  // namespace

WindowSettings ReadWindowSettings(const QSettings& store) {
  WindowSettings s;
  const QString port = Text(store, "port").trimmed();
  if (!port.isEmpty()) s.port = port;
  s.openFolder = Text(store, "folders/open");
  s.saveFolder = Text(store, "folders/save");
  s.exportFolder = Text(store, "folders/export");
  s.pixelSize = IntIn(store, "job/pixelSize", 1, 100, s.pixelSize);
  s.passes = IntIn(store, "job/passes", 1, 255, s.passes);
  s.limitY = IntIn(store, "machine/limitY", 0, 1'000'000'000, s.limitY);
  s.limitX = IntIn(store, "machine/limitX", 0, 1'000'000'000, s.limitX);
  const QByteArray geometry = store.value(QStringLiteral("window/geometry")).toByteArray();
  if (LooksLikeGeometry(geometry)) s.geometry = geometry;
  const QByteArray split = store.value(QStringLiteral("window/splitter")).toByteArray();
  if (UsableSplitterSizes(split)) s.splitter = split;
  bool ok = false;
  const double step = store.value(QStringLiteral("job/stepMm")).toDouble(&ok);
  if (ok && std::isfinite(step) && step > 0) s.stepMm = step;
  const QString language = Text(store, "language");
  if (language == QLatin1String("ru") || language == QLatin1String("en")) s.language = language;
  return s;
}

void WriteWindowSettings(QSettings& store, const WindowSettings& s) {
  store.setValue(QStringLiteral("port"), s.port);
  store.setValue(QStringLiteral("folders/open"), s.openFolder);
  store.setValue(QStringLiteral("folders/save"), s.saveFolder);
  store.setValue(QStringLiteral("folders/export"), s.exportFolder);
  store.setValue(QStringLiteral("job/pixelSize"), s.pixelSize);
  store.setValue(QStringLiteral("job/passes"), s.passes);
  store.setValue(QStringLiteral("machine/limitY"), s.limitY);
  store.setValue(QStringLiteral("machine/limitX"), s.limitX);
  store.setValue(QStringLiteral("window/geometry"), s.geometry);
  store.setValue(QStringLiteral("window/splitter"), s.splitter);
  if (s.language.isEmpty()) store.remove(QStringLiteral("language"));
  else store.setValue(QStringLiteral("language"), s.language);
  if (s.stepMm > 0) store.setValue(QStringLiteral("job/stepMm"), s.stepMm);
  else store.remove(QStringLiteral("job/stepMm"));
  store.sync();
}

}  // namespace velmar
