/*
 * Loads and stores WindowSettings in a QSettings store. Reading starts from a default-constructed
 * struct, and each key overwrites its field only when the stored value parses and lies in range,
 * so a damaged or missing key silently keeps the default. Writing stores every field under the
 * same key names and then syncs. Because of that, a key renamed in one function must be renamed in
 * the other. Some "unset" states are written as a removed key or a marker word, which reading
 * turns back into the default.
 */
#include "app/WindowSettings.h"

#include "app/WindowPlacement.h"
#include "link/Machines.h"
#include <cmath>

namespace velmar {

namespace {

// Returns fallback unless the value converts to int and lies in min..max. For example, passes
// stored as "300" or "abc" gives the fallback, and so does a missing key, because its conversion
// fails.
int IntIn(const QSettings& store, const char* key, int min, int max, int fallback) {
  bool ok = false;
  const int value = store.value(QLatin1String(key)).toInt(&ok);
  return ok && value >= min && value <= max ? value : fallback;
}

// Gives the stored value as text, or fallback when the value cannot convert to a string.
QString Text(const QSettings& store, const char* key, const QString& fallback = {}) {
  const QVariant value = store.value(QLatin1String(key));
  return value.canConvert<QString>() ? value.toString() : fallback;
}

}  // namespace

WindowSettings ReadWindowSettings(const QSettings& store) {
  WindowSettings s;
  const QString port = Text(store, "port").trimmed();
  // A port of only spaces counts as none chosen and keeps the empty default.
  if (!port.isEmpty()) s.port = port;
  s.openFolder = Text(store, "folders/open");
  s.saveFolder = Text(store, "folders/save");
  s.exportFolder = Text(store, "folders/export");
  s.pixelSize = IntIn(store, "job/pixelSize", 1, 100, s.pixelSize);
  s.passes = IntIn(store, "job/passes", 1, 255, s.passes);
  s.limitY = IntIn(store, "machine/limitY", 0, 1'000'000'000, s.limitY);
  s.limitX = IntIn(store, "machine/limitX", 0, 1'000'000'000, s.limitX);
  const QByteArray geometry = store.value(QStringLiteral("window/geometry")).toByteArray();
  // The raw bytes are kept only when they pass the format check, otherwise geometry stays empty
  // and the window uses its own placement.
  if (LooksLikeGeometry(geometry)) s.geometry = geometry;
  const QByteArray split = store.value(QStringLiteral("window/splitter")).toByteArray();
  // Only the bytes are kept; the sizes are parsed here just to reject damaged or unusable states.
  if (UsableSplitterSizes(split)) s.splitter = split;
  bool ok = false;
  const double step = store.value(QStringLiteral("job/stepMm")).toDouble(&ok);
  // A step that is zero, negative, infinite or not a number leaves 0, meaning not set.
  if (ok && std::isfinite(step) && step > 0) s.stepMm = step;
  // A key of the list of machines; anything else leaves the first machine.
  if (const QString key = Text(store, "machine/family"); MachineByKey(key.toStdString())) s.machine = key;
  // Any text other than "gray", including a missing key, reads as on/off.
  s.gcode.mode = Text(store, "gcode/mode") == QLatin1String("gray") ? GcodeBurnMode::Gray : GcodeBurnMode::OnOff;
  s.gcode.feed = IntIn(store, "gcode/feed", 1, kMaxGcodeFeed, s.gcode.feed);
  s.gcode.fullPower = IntIn(store, "gcode/fullPower", 1, kMaxGcodePower, s.gcode.fullPower);
  s.gcode.lowPower = IntIn(store, "gcode/lowPower", 0, kMaxGcodePower, s.gcode.lowPower);
  s.gcode.highPower = IntIn(store, "gcode/highPower", 0, kMaxGcodePower, s.gcode.highPower);
  // The field's default goes in as an int fallback, since IntIn works in int.
  s.gcode.accelMmS2 = IntIn(store, "gcode/accel", 1, kMostAccelerationMmS2, static_cast<int>(s.gcode.accelMmS2));
  // A missing key reads as false.
  s.gcode.oneWay = store.value(QStringLiteral("gcode/oneWay")).toBool();
  {
    bool overscanOk = false;
    const double overscan = store.value(QStringLiteral("gcode/overscanMm")).toDouble(&overscanOk);
    // Overscan must be finite and lie in 0..kMaxGcodeOverscanMm; anything else keeps the default.
    if (overscanOk && std::isfinite(overscan) && overscan >= 0 && overscan <= kMaxGcodeOverscanMm)
      s.gcode.overscanMm = overscan;
  }
  // "start" (or nothing): the rules of Start and Pause.
  const int wait = IntIn(store, "print/waitSeconds", 0, kMostPrintWaitSeconds, -1);
  // The -1 fallback marks anything that is not a number in range, such as the word "start", so
  // printWait stays empty.
  if (wait >= 0) s.printWait = wait;
  const QString language = Text(store, "language");
  // Only "ru" and "en" are accepted; anything else keeps the empty value, which means the system's
  // language.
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
  // An empty language removes the key, so the next run follows the system again.
  if (s.language.isEmpty()) store.remove(QStringLiteral("language"));
  else store.setValue(QStringLiteral("language"), s.language);
  store.setValue(QStringLiteral("machine/family"), s.machine);
  store.setValue(QStringLiteral("gcode/mode"), s.gcode.mode == GcodeBurnMode::Gray ? QStringLiteral("gray")
                                                                                  : QStringLiteral("onoff"));
  store.setValue(QStringLiteral("gcode/feed"), s.gcode.feed);
  store.setValue(QStringLiteral("gcode/fullPower"), s.gcode.fullPower);
  store.setValue(QStringLiteral("gcode/lowPower"), s.gcode.lowPower);
  store.setValue(QStringLiteral("gcode/highPower"), s.gcode.highPower);
  store.setValue(QStringLiteral("gcode/accel"), static_cast<int>(s.gcode.accelMmS2));
  store.setValue(QStringLiteral("gcode/oneWay"), s.gcode.oneWay);
  // A negative overscan removes the key, and reading then keeps the default.
  if (s.gcode.overscanMm >= 0) store.setValue(QStringLiteral("gcode/overscanMm"), s.gcode.overscanMm);
  else store.remove(QStringLiteral("gcode/overscanMm"));
  // An empty printWait is written as the word "start", which does not parse as a number and so
  // reads back as empty.
  if (s.printWait) store.setValue(QStringLiteral("print/waitSeconds"), *s.printWait);
  else store.setValue(QStringLiteral("print/waitSeconds"), QStringLiteral("start"));
  // A step of 0 removes the key and so reads back as not set.
  if (s.stepMm > 0) store.setValue(QStringLiteral("job/stepMm"), s.stepMm);
  else store.remove(QStringLiteral("job/stepMm"));
  // Flushes the values to disk or the registry now rather than when the store is destroyed.
  store.sync();
}

}  // namespace velmar
