#pragma once

// The pretend GRBL 1.1 controller (tests/tools/grbl_pretend.py) run as a
// program of its own, on a pseudo-terminal: the window prints to its path,
// and what it received and how it went comes back when it ends. POSIX only.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <stdexcept>

namespace velmar::testing {

class PretendGrblProcess {
 public:
  explicit PretendGrblProcess(const QStringList& options = {}) {
    report_ = dir_.filePath(QStringLiteral("report.json"));
    control_ = dir_.filePath(QStringLiteral("control"));
    process_.setProgram(QStringLiteral("python3"));
    process_.setArguments(QStringList{QStringLiteral(VELMAR_GRBL_PRETEND), QStringLiteral("--report"), report_,
                                      QStringLiteral("--control"), control_} +
                          options);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (!process_.waitForStarted(10000)) throw std::runtime_error("the pretend controller did not start");
    QElapsedTimer clock;
    clock.start();
    while (!process_.canReadLine() && clock.elapsed() < 20000) process_.waitForReadyRead(100);
    path_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    if (path_.isEmpty()) throw std::runtime_error("the pretend controller named no port");
  }
  ~PretendGrblProcess() { finish(); }
  PretendGrblProcess(const PretendGrblProcess&) = delete;
  PretendGrblProcess& operator=(const PretendGrblProcess&) = delete;

  QString path() const { return path_; }

  // "alarm N", "unplug": read by the controller within 50 ms.
  void control(const QByteArray& command) {
    QFile file(control_);
    if (file.open(QIODevice::WriteOnly)) file.write(command + '\n');
  }

  // Ends the controller and reads its summary: "received" (every line it
  // took, in order), "errors", "overruns", "most_in_rx", "alarm_code",
  // "idle", "position", "resets".
  QJsonObject finish() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(20000)) process_.kill();
      process_.waitForFinished(5000);
      QFile file(report_);
      if (file.open(QIODevice::ReadOnly)) summary_ = QJsonDocument::fromJson(file.readAll()).object();
    }
    return summary_;
  }

  static QStringList Lines(const QJsonObject& summary) {
    QStringList lines;
    for (const QJsonValue& v : summary.value(QStringLiteral("received")).toArray()) lines << v.toString();
    return lines;
  }

 private:
  QTemporaryDir dir_;
  QString report_, control_, path_;
  QProcess process_;
  QJsonObject summary_;
};

}  // namespace velmar::testing
