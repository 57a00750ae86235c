// The print run against a pseudo-terminal that plays the machine. One second
// of the run's clock lasts 10 ms here, so waits of several seconds pass in a
// few tens of milliseconds.

#include <QSerialPort>
#include <QTest>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <map>
#include <memory>

#include "PtyMachine.h"
#include "job/Commands.h"
#include "link/DmplProtocol.h"
#include "job/JobText.h"
#include "link/DirectCommands.h"
#include "link/PrintRun.h"

using namespace velmar;
using velmar::test::PtyMachine;

namespace {

constexpr int kMsPerSecond = 10;
constexpr int kTimeout = 5000;
const QByteArray kStopStrings("U0,0 UF @    ");
// Test programs run side by side; each names its missing port its own way,
// or they would meet in the serial port's lock file.
const QString kNoSuchPort = QStringLiteral("ttyVelmarNoSuchPortPrintRunTest%1").arg(::getpid());

// The window as the run sees it; remembers what was shown and lets a test
// click at the moment a label changes, as an operator would. Its words are
// the window's main ones for each state.
struct RecordingView : PrintView {
  std::map<PrintButton, bool> buttons{{PrintButton::Print, false},
                                      {PrintButton::Start, false},
                                      {PrintButton::Pause, false},
                                      {PrintButton::Stop, false}};
  QString sleeps;
  QString writed = QStringLiteral("0");
  QStringList sleepsSeen;
  QStringList writedSeen;
  QStringList errors;
  QList<PortFailure> errorCodes;
  QList<RunOutcome> outcomes;
  QList<RunState> stages;
  QStringList failures;
  QStringList logProblems;
  QList<CountKind> countKinds;
  int progressCalls = 0;
  RunProgress lastProgress;
  bool portOpenWhenErrorShown = false;
  int calls = 0;
  PrintRun* run = nullptr;
  std::function<void(const QString&)> onWrited;
  std::function<void(const QString&)> onSleeps;

  static QString Words(const RunProgress& p) {
    switch (p.state) {
      case RunState::Idle: return {};
      case RunState::Opening: return QStringLiteral("Соединение");
      case RunState::Held: return QStringLiteral("Пауза");
      case RunState::Sending: return QStringLiteral("Работаем!");
      case RunState::Awaiting: return p.blockLeaving ? QStringLiteral("Работаем!") : QStringLiteral("Ждём ответа");
      case RunState::Answered: return QStringLiteral("О! Горяченькая пошла!");
      case RunState::Waiting: return QStringLiteral("Ждемс!");
      case RunState::Stopping: return QStringLiteral("Остановка");
      case RunState::Finishing: return p.stopRequests > 0 ? QStringLiteral("Остановка") : QStringLiteral("Работаем!");
      case RunState::Ended: return QStringLiteral("Готово");
      case RunState::Stopped: return QStringLiteral("Остановлено");
      case RunState::Failed: return QStringLiteral("Сбой");
    }
    return {};
  }

  void showRun(const RunProgress& p) override {
    ++calls;
    ++progressCalls;
    lastProgress = p;
    if (stages.isEmpty() || stages.last() != p.state) stages << p.state;
    // The buttons follow the run's state, as the window derives them.
    const PrintButtons b = ButtonsFor(p, false);
    buttons = {{PrintButton::Print, b.print}, {PrintButton::Start, b.start}, {PrintButton::Pause, b.pause},
               {PrintButton::Stop, b.stop}};
    if (p.state == RunState::Failed && p.failure && (failures.isEmpty() || !p.portOpened || lastFailureShown != p.failure->what())) {
      lastFailureShown = p.failure->what();
      failures << QString::fromUtf8(p.failure->what());
    }
    const QString text = Words(p);
    if (text != sleeps || sleepsSeen.isEmpty()) {
      sleeps = text;
      if (sleepsSeen.isEmpty() || sleepsSeen.last() != text) sleepsSeen << text;
      if (onSleeps) onSleeps(text);
    }
    const QString count = QString::number(p.count);
    if (countKinds.isEmpty() || countKinds.last() != p.countKind) countKinds << p.countKind;
    if (count != writed || writedSeen.isEmpty()) {
      writed = count;
      if (writedSeen.isEmpty() || writedSeen.last() != count) writedSeen << count;
      if (onWrited) onWrited(count);
    }
  }
  void runFinished(RunOutcome outcome) override {
    ++calls;
    outcomes << outcome;
  }
  void logNotWritten(const QString& path, int error) override {
    logProblems << path + ":" + QString::number(error);
  }
  void showError(const EComPort& error) override {
    ++calls;
    errors << QString::fromUtf8(error.what());
    errorCodes << error.failure();
    portOpenWhenErrorShown = run && run->link().isOpen();
  }

  // Print, Start, Pause, Stop: upper case when enabled.
  QString buttonState() const {
    QString s;
    s += buttons.at(PrintButton::Print) ? 'P' : 'p';
    s += buttons.at(PrintButton::Start) ? 'S' : 's';
    s += buttons.at(PrintButton::Pause) ? 'A' : 'a';
    s += buttons.at(PrintButton::Stop) ? 'T' : 't';
    return s;
  }

  std::string lastFailureShown;
};

// Lines of the given length, each with its own text so that a byte in the
// wrong place shows.
std::shared_ptr<const JobText> JobOf(int lines, int length) {
  auto job = std::make_shared<JobText>();
  for (int i = 0; i < lines; ++i) {
    std::string line(static_cast<std::size_t>(length), static_cast<char>('a' + i % 26));
    const std::string number = std::to_string(i) + " ";
    line.replace(0, std::min(line.size(), number.size()), number.substr(0, line.size()));
    job->addLine(line);
  }
  job->finish();
  return job;
}

QByteArray Bytes(const std::shared_ptr<const JobText>& job) { return QByteArray::fromStdString(job->joined()); }

// A click reaches the run as its own event, after the handler that showed
// the label has returned.
void Later(std::function<void()> click) { QTimer::singleShot(0, std::move(click)); }

// Runs the event loop until `done` holds. Unlike QTest::qWaitFor this never
// sleeps with events pending, so a click posted for "now" is not overtaken
// by a tick of the run's fast clock.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kTimeout) {
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  poll.start(1);
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Waits until `count` bytes sit in the device's input queue, without
// handling events (which would let the port fetch them).
bool UnreadWithoutEvents(PtyMachine& machine, int count) {
  for (int i = 0; i < 2000 && machine.unreadAtDevice() < count; ++i) ::usleep(1000);
  return machine.unreadAtDevice() == count;
}

// A job as the compiler makes them: a short header line first.
std::shared_ptr<const JobText> HeaderedJob(int lines, int length) {
  auto job = std::make_shared<JobText>();
  job->addLine(DmplHeaderLine);
  auto body = JobOf(lines - 1, length);
  for (std::size_t i = 0; i < body->lineCount(); ++i) job->addLine(body->line(i));
  job->finish();
  return job;
}

// What a run from `from` sends: the header line, then lines from..end.
QByteArray ResumedBytesOf(const std::shared_ptr<const JobText>& job, std::size_t from) {
  QByteArray bytes = QByteArray::fromStdString(std::string(job->line(0)));
  for (std::size_t i = std::max<std::size_t>(from, 1); i < job->lineCount(); ++i) {
    bytes += QByteArray::fromStdString(std::string(job->line(i)));
  }
  return bytes;
}

QStringList LogLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

void Spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

class PrintRunTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PtyMachine> machine;
  std::unique_ptr<RecordingView> view;
  std::unique_ptr<PrintRun> run;
  std::unique_ptr<QTemporaryDir> logDir;
  QString logPath;

  bool waitForState(RunState stage) {
    return WaitUntil([&] { return run->progress().state == stage; });
  }
  bool waitForEnd() { return WaitUntil([&] { return !run->isRunning(); }); }
  // The machine has the first `bytes` and, a moment later, still no more.
  bool receivedExactly(qsizetype bytes) {
    if (!WaitUntil([&] { return machine->count() >= bytes; })) return false;
    Spin(30);
    return machine->count() == bytes;
  }
  // The run holds at a handshake after `bytes` bytes; the machine answers.
  bool answerHandshakeAfter(qsizetype bytes) {
    if (!waitForState(RunState::Awaiting) || !receivedExactly(bytes)) return false;
    if (run->progress().state != RunState::Awaiting) return false;
    machine->send("!");
    return true;
  }
  void print(const std::shared_ptr<const JobText>& job, std::size_t from = 0) {
    run->print(machine->path(), job, from);
  }

 private slots:
  void init() {
    machine = std::make_unique<PtyMachine>();
    view = std::make_unique<RecordingView>();
    run = std::make_unique<PrintRun>(*view);
    view->run = run.get();
    run->setSecondScale(kMsPerSecond);
    logDir = std::make_unique<QTemporaryDir>();
    logPath = logDir->filePath("print.log");
    run->setLogPath(logPath);
  }
  void cleanup() {
    run.reset();
    view.reset();
    machine.reset();
  }

  void emptyJobDoesNothing() {
    run->print(machine->path(), std::make_shared<JobText>());
    run->print(machine->path(), nullptr);
    QCOMPARE(view->calls, 0);
    QVERIFY(!run->isRunning());
  }

  void handshakeOnlyPastTheLimit_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("lastLength");
    QTest::addColumn<int>("handshakeAfter");  // -1: none
    QTest::newRow("well below 64000") << 50 << 1000 << 1000 << -1;
    QTest::newRow("exactly 64000") << 64 << 1000 << 1000 << -1;
    QTest::newRow("64001") << 65 << 1000 << 1 << 64001;
    QTest::newRow("past 64000 mid-job") << 70 << 1000 << 1000 << 65000;
  }
  void handshakeOnlyPastTheLimit() {
    QFETCH(int, lines);
    QFETCH(int, length);
    QFETCH(int, lastLength);
    QFETCH(int, handshakeAfter);
    auto job = std::make_shared<JobText>();
    for (int i = 0; i < lines; ++i) job->addLine(std::string(static_cast<std::size_t>(i + 1 == lines ? lastLength : length), 'U'));
    print(job);
    QCOMPARE(view->buttonState(), QString("psAT"));
    if (handshakeAfter >= 0) {
      QVERIFY(answerHandshakeAfter(handshakeAfter));
      // The first handshake after start-up gives a counting wait.
      QVERIFY(waitForState(RunState::Waiting));
      QCOMPARE(view->buttonState(), QString("pSaT"));
      QCOMPARE(view->sleeps, QString("Ждемс!"));
      QVERIFY(view->sleepsSeen.contains("О! Горяченькая пошла!"));
      run->start();
    }
    QVERIFY(waitForEnd());
    QVERIFY(receivedExactly(Bytes(job).size()));
    QCOMPARE(machine->received(), Bytes(job));
    QCOMPARE(run->progress().answers, handshakeAfter >= 0 ? 1 : 0);
    QCOMPARE(run->progress().answersTotal, run->progress().answers);
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Ended});
    // Ended: only Stop goes off; the state says so and the count keeps what
    // went, also after a wait that ended with the last line.
    QCOMPARE(view->buttonState(), QString("psAt"));
    QCOMPARE(view->sleeps, QString("Готово"));
    QCOMPARE(view->writed, QString::number(Bytes(job).size()));
    QVERIFY(!run->link().isOpen());
  }

  void lineLongerThanTheLimitHandshakesEveryTime() {
    run->setSecondScale(100);  // the first Start must beat the first tick
    auto job = JobOf(3, 70000);
    // Start as soon as the first wait shows, before its first tick.
    view->onSleeps = [&](const QString& text) {
      if (text == "Ждемс!" && run->progress().answers == 1) Later([&] { run->start(); });
    };
    print(job);
    for (int i = 1; i <= 3; ++i) {
      QVERIFY(answerHandshakeAfter(70000 * i));
      QVERIFY(waitForState(RunState::Waiting));
      if (i == 2) {
        // Start came before the first tick: interval 0, a wait that never
        // ticks and lasts until Start.
        QCOMPARE(run->tmr1().interval(), quint32{0});
        Spin(300);
        QCOMPARE(run->progress().state, RunState::Waiting);
        QCOMPARE(view->writed, QString("140000"));
      }
      if (i > 1) run->start();
    }
    QVERIFY(waitForEnd());
    QCOMPARE(machine->received(), Bytes(job));
    QCOMPARE(run->progress().answers, qint64{3});
    QCOMPARE(run->PauseSeconds(), 0);
  }

  void workedRunOf150Lines() {
    // A coarser clock: the click at "3" must come before the fourth tick.
    run->setSecondScale(100);
    auto job = JobOf(150, 1000);
    int starts = 0;
    view->onWrited = [&](const QString& text) {
      if (text == "3" && run->progress().state == RunState::Waiting) {
        ++starts;
        Later([&] { run->start(); });
      }
    };
    print(job);
    QVERIFY(answerHandshakeAfter(65 * 1000));
    QVERIFY(waitForState(RunState::Waiting));
    // Start when the counting wait shows 3: the later wait lasts 3 seconds.
    QVERIFY(answerHandshakeAfter(130 * 1000));
    QCOMPARE(run->tmr1().interval(), quint32{3000});
    QVERIFY(waitForState(RunState::Waiting));
    QCOMPARE(view->writed, QString("130000"));
    QVERIFY(waitForEnd());
    QCOMPARE(starts, 1);
    QCOMPARE(machine->received(), Bytes(job));
    QCOMPARE(view->writedSeen.mid(view->writedSeen.indexOf("65000"), 4), (QStringList{"65000", "1", "2", "3"}));
    const qsizetype afterSecond = view->writedSeen.indexOf("130000");
    QVERIFY(afterSecond > 0);
    // The timed wait shows the total count, not seconds.
    QVERIFY(view->writedSeen.at(afterSecond + 1).toInt() > 130000);
    QCOMPARE(view->writed, QString("150000"));
    QCOMPARE(run->PauseSeconds(), 3);
    QCOMPARE(view->buttonState(), QString("psAt"));
    QVERIFY(!run->link().isOpen());
  }

  void strayBytesAnswerNothing() {
    auto job = JobOf(140, 1000);
    run->setFixedWait(0);
    run->pause();  // holds the run after its first line
    print(job);
    QVERIFY(waitForState(RunState::Waiting));
    QVERIFY(receivedExactly(1000));
    // A machine that talks before it has been asked anything.
    machine->send("123456789");
    Spin(50);
    run->start();
    // The block is complete at 65000 bytes: the run waits for an answer that
    // comes after it, however many bytes came before.
    QVERIFY(answerHandshakeAfter(65000));
    QVERIFY(WaitUntil([&] { return run->progress().answers == 1; }));
    QCOMPARE(run->progress().strayBytes, qint64{9});
    // Two bytes answer one block; the second answers nothing.
    machine->send("!");
    QVERIFY(answerHandshakeAfter(130000));
    QVERIFY(waitForEnd());
    QCOMPARE(machine->received(), Bytes(job));
    QCOMPARE(run->progress().answers, qint64{2});
    QCOMPARE(run->progress().strayBytes, qint64{10});
    QCOMPARE(view->lastProgress.strayBytes, qint64{10});
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Ended});
  }

  void unreadBytesAreDroppedAtClose() {
    auto job = JobOf(70, 1000);
    print(job);
    QVERIFY(waitForState(RunState::Awaiting));
    QVERIFY(receivedExactly(65000));
    // The answer reaches the device just as the operator gives up, and the
    // run never fetches it: closing must not leave it for whoever opens the
    // port next.
    machine->send("!");
    QVERIFY(UnreadWithoutEvents(*machine, 1));
    run->stop();
    run->stop();
    QVERIFY(waitForEnd());
    QCOMPARE(machine->unreadAtDevice(), 0);
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Stopped});
  }

  void pauseWhileStreaming() {
    auto job = JobOf(20, 1000);
    qint64 shown = -1;
    view->onWrited = [&](const QString& text) {
      if (shown < 0) {
        shown = text.toLongLong();
        Later([&] { run->pause(); });
      }
    };
    print(job);
    // Pause takes the number shown when it acts, plus 100. One more line
    // goes out, the block is then past the new limit: a handshake, and a
    // counting wait.
    QVERIFY(WaitUntil([&] { return run->FlowLimit() != 64000; }));
    const qint64 limit = run->FlowLimit();
    QVERIFY(limit >= shown + 100);
    QVERIFY(view->writedSeen.contains(QString::number(limit - 100)));
    qint64 sent = limit - 100 + 1000;
    QVERIFY(answerHandshakeAfter(sent));
    QVERIFY(waitForState(RunState::Waiting));
    QCOMPARE(run->tmr1().interval(), quint32{1000});
    QCOMPARE(view->buttonState(), QString("pSaT"));
    QVERIFY(WaitUntil([&] { return run->PauseSeconds() >= 2; }));
    run->start();
    // From now on a handshake after every block of more than the limit, each
    // followed by a timed wait that ends by itself.
    const qint64 perBlock = (limit / 1000 + 1) * 1000;
    while (sent + perBlock <= 20000) {
      sent += perBlock;
      QVERIFY(answerHandshakeAfter(sent));
    }
    QVERIFY(waitForEnd());
    QCOMPARE(machine->received(), Bytes(job));
    // Pause made the blocks smaller: the handshakes expected were counted
    // afresh, and the run had exactly those.
    QVERIFY(run->progress().answers > 1);
    QCOMPARE(run->progress().answersTotal, run->progress().answers);
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Ended});
  }

  void pauseRightAfterACountingWaitTakesTheSeconds() {
    // Pause handled after Start ended a counting wait and before the next
    // line went out: the number shown is still the seconds count.
    run->setSecondScale(100);
    auto job = JobOf(70, 1000);
    view->onWrited = [&](const QString& text) {
      if (text == "3" && run->progress().state == RunState::Waiting) {
        Later([&] {
          run->start();
          run->pause();
        });
      }
    };
    run->pause();
    print(job);
    QVERIFY(WaitUntil([&] { return run->FlowLimit() != 64000; }));
    QCOMPARE(run->FlowLimit(), qint64{103});
    QCOMPARE(run->progress().bytesHanded, qint64{1000});
    view->onWrited = nullptr;
    QVERIFY(waitForState(RunState::Waiting));
    run->start();
    // The block of 2000 bytes is past 103: a handshake after the next line.
    QVERIFY(answerHandshakeAfter(2000));
    run->stop();
    QVERIFY(waitForEnd());
  }

  void pauseWhileIdle() {
    run->pause();
    QVERIFY(WaitUntil([&] { return view->writed == "3"; }));
    QCOMPARE(run->FlowLimit(), qint64{100});
    QCOMPARE(view->buttonState(), QString("psat"));  // Pause leaves the buttons alone
    auto job = JobOf(10, 100);
    print(job);
    QCOMPARE(run->FlowLimit(), qint64{64000});
    QVERIFY(waitForState(RunState::Waiting));
    QVERIFY(receivedExactly(100));
    QCOMPARE(view->buttonState(), QString("pSaT"));
    run->start();
    QVERIFY(waitForEnd());
    QCOMPARE(machine->received(), Bytes(job));
  }

  void stopWhileStreaming() {
    auto job = JobOf(200, 1000);
    qint64 shown = -1;
    view->onWrited = [&](const QString& text) {
      if (shown < 0) {
        shown = text.toLongLong();
        Later([&] { run->stop(); });
      }
    };
    print(job);
    QVERIFY(waitForEnd());
    // Stop acts on the number shown or a later one, before the next line:
    // the machine has the bytes last shown, then the pen goes home.
    const QByteArray received = machine->received();
    QVERIFY(received.endsWith(kStopStrings));
    const qint64 sent = received.size() - kStopStrings.size();
    QVERIFY(sent >= shown);
    QCOMPARE(received, Bytes(job).left(sent) + kStopStrings);
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Stopped});
    QCOMPARE(view->buttonState(), QString("psat"));
    // The state says the run stopped; the count keeps what went.
    QCOMPARE(view->sleeps, QString("Остановлено"));
    QCOMPARE(view->writed, QString::number(sent));
    QCOMPARE(view->lastProgress.ending, RunEnding::Stopped);
    QVERIFY(view->lastProgress.stopBytesOut);
    QVERIFY(!run->link().isOpen());
    // The stop request is also the calibration state.
    QVERIFY(run->StopFlag());
    run->sendCalibration(machine->path());
    QVERIFY(receivedExactly(received.size() + 25));
    QVERIFY(machine->received().endsWith(";:H ECN A U  D0,0 UF0 @  "));
  }

  void stopInAWaitActsAtOnce_data() {
    QTest::addColumn<bool>("timed");
    QTest::newRow("counting wait") << false;
    QTest::newRow("timed wait") << true;
  }
  void stopInAWaitActsAtOnce() {
    QFETCH(bool, timed);
    if (timed) {
      // Count 20 seconds on a fast clock, then slow the clock: the timed
      // waits last 20 seconds of 100 ms, two real seconds.
      run->setSecondScale(1);
      run->pause();
      QVERIFY(WaitUntil([&] { return run->PauseSeconds() >= 20; }));
      run->start();
      run->setSecondScale(100);
      QVERIFY(run->tmr1().interval() >= 20000u);
    }
    auto job = JobOf(70, 1000);
    print(job);
    QVERIFY(answerHandshakeAfter(65000));
    QVERIFY(waitForState(RunState::Waiting));
    QCOMPARE(view->buttonState(), QString("pSaT"));
    const quint32 interval = run->tmr1().interval();
    run->stop();
    // No Start, no end of the timed wait: the pen goes home now.
    QVERIFY(WaitUntil([&] { return !run->isRunning(); }, 1000));
    QVERIFY(receivedExactly(65000 + kStopStrings.size()));
    QCOMPARE(machine->received(), Bytes(job).left(65000) + kStopStrings);
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Stopped});
    QCOMPARE(view->buttonState(), QString("psat"));
    QCOMPARE(view->sleeps, QString("Остановлено"));
    QCOMPARE(view->writed, QString("65000"));
    // The wait's timer is off, as after Start; its interval stays.
    QVERIFY(!run->tmr1().enabled());
    QCOMPARE(run->tmr1().interval(), interval);
    QVERIFY(run->StopFlag());
  }

  void aStopAwaitsTheDueHandshakeThenSendsTheStopStrings() {
    auto job = JobOf(70, 1000);
    print(job);
    QVERIFY(waitForState(RunState::Awaiting));
    QVERIFY(receivedExactly(65000));
    run->stop();
    // The machine has not asked for more: nothing goes before its answer,
    // and Stop stays on for the operator who will not wait.
    QVERIFY(waitForState(RunState::Stopping));
    QVERIFY(receivedExactly(65000));
    QVERIFY(view->lastProgress.stopAwaitsAnswer);
    QCOMPARE(view->buttonState(), QString("psaT"));
    machine->send("!");
    QVERIFY(waitForEnd());
    QCOMPARE(machine->received(), Bytes(job).left(65000) + kStopStrings);
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Stopped});
    QCOMPARE(run->progress().answers, qint64{1});
    QVERIFY(run->progress().stopBytesOut);
    QVERIFY(!run->link().isOpen());
  }

  void aSecondStopSendsTheStopStringsWithoutTheHandshake() {
    auto job = JobOf(70, 1000);
    print(job);
    QVERIFY(waitForState(RunState::Awaiting));
    QVERIFY(receivedExactly(65000));
    run->stop();
    run->stop();
    QVERIFY(waitForEnd());
    QVERIFY(receivedExactly(65000 + kStopStrings.size()));
    QCOMPARE(machine->received(), Bytes(job).left(65000) + kStopStrings);
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Stopped});
    QCOMPARE(view->buttonState(), QString("psat"));
    QCOMPARE(run->progress().answers, qint64{0});
    QCOMPARE(view->sleeps, QString("Остановлено"));
    // A late answer does not linger for the next run.
    machine->send("!");
    Spin(20);
    auto next = JobOf(70, 1000);
    print(next);
    QVERIFY(waitForState(RunState::Awaiting));
    QVERIFY(receivedExactly(65000 + kStopStrings.size() + 65000));
    Spin(20);
    QCOMPARE(run->progress().state, RunState::Awaiting);
    run->stop();
    run->stop();
    QVERIFY(waitForEnd());
  }

  // A machine that reads slowly: Stop lands while a block is still leaving.
  // The stream ends after the block's last whole line with the return and
  // the trailer, whether the first Stop waits for the answer or a second one
  // does not.
  void stopWhileABlockLeavesEndsAtALineBoundaryWithTheStopStrings_data() {
    QTest::addColumn<bool>("twice");
    QTest::newRow("Stop, then the answer") << false;
    QTest::newRow("Stop twice") << true;
  }
  void stopWhileABlockLeavesEndsAtALineBoundaryWithTheStopStrings() {
    QFETCH(bool, twice);
    auto job = JobOf(8, 30000);
    machine->hold(true);
    print(job);
    QVERIFY(WaitUntil([&] {
      machine->readOnce();
      return run->progress().linesSent == 3 && run->link().port().bytesToWrite() > 0;
    }));
    run->stop();
    if (twice) run->stop();
    machine->hold(false);
    QVERIFY(receivedExactly(90000 + (twice ? kStopStrings.size() : 0)));
    if (!twice) {
      QVERIFY(waitForState(RunState::Stopping));
      machine->send("!");
    }
    QVERIFY(waitForEnd());
    QCOMPARE(machine->received(), Bytes(job).left(90000) + kStopStrings);
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Stopped});
    QCOMPARE(view->lastProgress.ending, RunEnding::Stopped);
    QCOMPARE(view->lastProgress.lastHanded, std::optional<std::size_t>(2));
    QVERIFY(LogLines(logPath).last().contains("the last whole line, then the stop strings went out"));
  }

  void directCommandsAndPrintAreRefusedWhileARunHoldsThePort() {
    auto job = JobOf(70, 1000);
    print(job);
    QVERIFY(answerHandshakeAfter(65000));
    QVERIFY(waitForState(RunState::Waiting));
    for (auto click : {&PrintRun::sendTest, &PrintRun::sendCalibration, &PrintRun::sendLine1000}) {
      try {
        (run.get()->*click)(machine->path());
        QFAIL("a direct command got through during a print");
      } catch (const EComPort& e) {
        QCOMPARE(e.failure(), PortFailure::PropertyWhileOpen);
      }
    }
    QCOMPARE(run->StopFlag(), false);
    try {
      print(job);
      QFAIL("a second print got through");
    } catch (const EComPort& e) {
      QCOMPARE(e.failure(), PortFailure::PropertyWhileOpen);
    }
    QCOMPARE(view->buttonState(), QString("pSaT"));
    run->start();
    QVERIFY(waitForEnd());
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Ended});
    QCOMPARE(machine->received(), Bytes(job));
  }

  void portBusyAtPrint() {
    QSerialPort other;
    other.setPortName(machine->path());
    QVERIFY(other.open(QIODevice::ReadWrite));
    auto job = JobOf(5, 10);
    try {
      print(job);
      QFAIL("print opened a port held by another program");
    } catch (const EComPort& e) {
      QCOMPARE(e.failure(), PortFailure::PortBusy);
      QCOMPARE(e.portName(), machine->path());
    }
    // A failure: the run's buttons off, Print on to try again.
    QCOMPARE(view->buttonState(), QString("Psat"));
    QCOMPARE(view->stages.last(), RunState::Failed);
    QCOMPARE(view->failures, QStringList{"the port is held by another program"});
    QCOMPARE(view->sleeps, QString("Сбой"));
    QVERIFY(!view->lastProgress.portOpened);
    QVERIFY(!run->isRunning());
    QVERIFY(!run->link().isOpen());
    other.close();
    print(job);
    QVERIFY(waitForEnd());
    QCOMPARE(machine->received(), Bytes(job));
  }

  void noSuchDeviceAtPrint() {
    try {
      run->print(kNoSuchPort, JobOf(5, 10));
      QFAIL("print opened a device that does not exist");
    } catch (const EComPort& e) {
      QCOMPARE(e.failure(), PortFailure::NoSuchPort);
      QCOMPARE(e.device(), "/dev/" + kNoSuchPort);
    }
    QCOMPARE(view->buttonState(), QString("Psat"));
    QVERIFY(!run->isRunning());
    const QStringList log = LogLines(logPath);
    QCOMPARE(log.size(), 1);
    QVERIFY2(log[0].endsWith("Print: port " + kNoSuchPort + " did not open: no such port: /dev/" + kNoSuchPort +
                             " (" + kNoSuchPort + ")"),
             qPrintable(log[0]));
  }

  void deviceVanishesWhileStreaming() {
    auto job = JobOf(200, 1000);
    bool pulled = false;
    view->onWrited = [&](const QString&) {
      if (!pulled) {
        pulled = true;
        Later([&] { machine->hangUp(); });
      }
    };
    print(job);
    QVERIFY(waitForEnd());
    QCOMPARE(view->errorCodes, QList<PortFailure>{PortFailure::WriteFailed});
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Failed});
    QVERIFY(!view->portOpenWhenErrorShown);
    QCOMPARE(view->buttonState(), QString("Psat"));
    QCOMPARE(view->stages.last(), RunState::Failed);
    QCOMPARE(view->failures, QStringList{"writing to the port failed"});
    // The port is free again for the next device.
    machine = std::make_unique<PtyMachine>();
    run->sendLine1000(machine->path());
    QVERIFY(receivedExactly(38));
  }

  void deviceVanishesDuringHandshake() {
    auto job = JobOf(70, 1000);
    print(job);
    QVERIFY(waitForState(RunState::Awaiting));
    machine->hangUp();
    QVERIFY(waitForEnd());
    QCOMPARE(view->errors, QStringList{"reading from the port failed"});
    QVERIFY(!view->portOpenWhenErrorShown);
    QVERIFY(!run->link().isOpen());
  }

  void resumeAfterStop() {
    // A header of 13 bytes, then 1000-byte lines: the first block is the
    // header and 64 lines (64013 bytes).
    auto job = HeaderedJob(200, 1000);
    run->setFixedWait(0);
    print(job);
    QVERIFY(answerHandshakeAfter(13 + 64000));
    QVERIFY(WaitUntil([&] { return run->progress().answers == 1; }));
    run->stop();
    QVERIFY(waitForEnd());
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Stopped});
    QCOMPARE(run->lastJob(), job);
    QCOMPARE(run->lastAnsweredLine(), std::optional<std::size_t>(64));
    QVERIFY(run->lastHandedLine() >= run->lastAnsweredLine());
    const RunProgress stopped = run->progress();
    QCOMPARE(stopped.bytesAnswered, qint64{64013});
    QCOMPARE(stopped.bytesHanded, qint64{13} + qint64(*run->lastHandedLine()) * 1000);
    QCOMPARE(run->resumeLine(), std::size_t{65});

    // Resumed: the header, then lines 65..199, blocks counted afresh from
    // the header: handshakes after 64013 and 129013 bytes of this run.
    const qsizetype before = machine->count();
    print(run->lastJob(), run->resumeLine());
    QCOMPARE(run->progress().runBytes, qint64{13 + 135 * 1000});
    QCOMPARE(run->progress().answersTotal, qint64{2});
    QVERIFY(answerHandshakeAfter(before + 64013));
    QVERIFY(answerHandshakeAfter(before + 129013));
    QVERIFY(waitForEnd());
    QVERIFY(receivedExactly(before + 13 + 135 * 1000));
    QCOMPARE(machine->received().mid(before), ResumedBytesOf(job, 65));
    QCOMPARE(run->progress().answers, qint64{2});
    QCOMPARE(run->progress().bytesHanded, qint64{13 + 135 * 1000});
    QCOMPARE(run->lastHandedLine(), std::optional<std::size_t>(199));
    QCOMPARE(run->lastAnsweredLine(), std::optional<std::size_t>(193));
  }

  void resumeAfterUnplug() {
    auto job = HeaderedJob(300, 1000);
    run->setFixedWait(0);
    print(job);
    QVERIFY(answerHandshakeAfter(64013));
    // Pulled out while the next block goes out.
    QVERIFY(WaitUntil([&] { return machine->count() > 70000; }));
    machine->hangUp();
    QVERIFY(waitForEnd());
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Failed});
    QCOMPARE(run->lastAnsweredLine(), std::optional<std::size_t>(64));
    QVERIFY(run->lastHandedLine() > run->lastAnsweredLine());
    // Handed is more than the machine answered for.
    QVERIFY(run->progress().bytesHanded > run->progress().bytesAnswered);
    QCOMPARE(run->progress().bytesAnswered, qint64{64013});

    machine = std::make_unique<PtyMachine>();
    print(run->lastJob(), run->resumeLine());
    QVERIFY(answerHandshakeAfter(64013));
    QVERIFY(answerHandshakeAfter(129013));
    QVERIFY(answerHandshakeAfter(194013));
    QVERIFY(waitForEnd());
    QCOMPARE(machine->received(), ResumedBytesOf(job, 65));
    QCOMPARE(view->outcomes.last(), RunOutcome::Ended);
  }

  void resumeFromTheStartOrOutOfRange() {
    auto job = HeaderedJob(5, 10);
    for (std::size_t from : {std::size_t{0}, std::size_t{1}}) {
      const qsizetype before = machine->count();
      print(job, from);
      QVERIFY(waitForEnd());
      QVERIFY(receivedExactly(before + Bytes(job).size()));
      QCOMPARE(machine->received().mid(before), Bytes(job));
    }
    const int calls = view->calls;
    for (std::size_t from : {std::size_t{5}, std::size_t{6}}) {
      try {
        run->print(machine->path(), job, from);
        QFAIL("a line past the end was accepted");
      } catch (const NoSuchLine& e) {
        QCOMPARE(e.line(), from);
        QCOMPARE(e.lastLine(), std::size_t{4});
      }
    }
    QCOMPARE(view->calls, calls);
    QVERIFY(!run->isRunning());
  }

  void timeLeft_data() {
    QTest::addColumn<qint64>("runBytes");
    QTest::addColumn<qint64>("handed");
    QTest::addColumn<qint64>("handshakes");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<qint64>("left");
    // Before the first handshake: wire time, 10 bits a byte at 9600 baud.
    QTest::newRow("nothing sent yet") << qint64{9600} << qint64{0} << qint64{0} << qint64{0} << qint64{10000};
    QTest::newRow("half, no answer yet") << qint64{9600} << qint64{4800} << qint64{0} << qint64{3000} << qint64{5000};
    // Then this run's own pace, waits and burning included.
    QTest::newRow("half at 2 bytes/ms") << qint64{200000} << qint64{100000} << qint64{1} << qint64{50000}
                                        << qint64{50000};
    QTest::newRow("slow machine") << qint64{130000} << qint64{65000} << qint64{1} << qint64{600000}
                                  << qint64{600000};
    QTest::newRow("all handed") << qint64{130000} << qint64{130000} << qint64{2} << qint64{90000} << qint64{0};
  }
  void timeLeft() {
    RunProgress p;
    QFETCH(qint64, runBytes);
    QFETCH(qint64, handed);
    QFETCH(qint64, handshakes);
    QFETCH(qint64, elapsedMs);
    QFETCH(qint64, left);
    p.runBytes = runBytes;
    p.bytesHanded = handed;
    p.answers = handshakes;
    p.elapsedMs = elapsedMs;
    QCOMPARE(TimeLeftMs(p), left);
  }

  void theWholeTimeCountsTheWaits() {
    struct Case {
      const char* name;
      qint64 handshakes;
      WaitKind wait;
      qint64 seconds;
      PrintTime time;
    };
    const Case cases[] = {
        {"no handshake", 0, WaitKind::UntilStart, 0, {60000, false}},
        {"timed waits", 7, WaitKind::Timed, 13, {60000 + 7 * 13000, false}},
        {"no waits", 7, WaitKind::None, 0, {60000, false}},
        {"until Start: open", 7, WaitKind::UntilStart, 0, {60000, true}},
    };
    for (const Case& c : cases) {
      const PrintTime t = WholePrintTime(60000, c.handshakes, c.wait, c.seconds);
      QVERIFY2(t.ms == c.time.ms && t.open == c.time.open, c.name);
    }
    // During a run: the bytes at this run's pace outside its waits, the
    // rest of the wait it is in, and the waits of the handshakes ahead.
    RunProgress p;
    p.runBytes = 200000;
    p.bytesHanded = 100000;
    p.answers = 1;
    p.answersTotal = 3;
    p.elapsedMs = 80000;
    p.waitedMs = 30000;  // 50 s of sending for 100000 bytes
    p.waitNow = WaitKind::Timed;
    p.waitLeftMs = 4000;
    p.nextWait = WaitKind::Timed;
    p.nextWaitSeconds = 10;
    QCOMPARE(TimeLeftMs(p), qint64{50000 + 4000 + 2 * 10000});
    QVERIFY(!TimeLeftOpen(p));
    p.nextWait = WaitKind::UntilStart;
    QCOMPARE(TimeLeftMs(p), qint64{50000 + 4000});
    QVERIFY(TimeLeftOpen(p));
    p.answersTotal = 1;
    p.waitNow = WaitKind::None;
    QVERIFY(!TimeLeftOpen(p));
  }

  void progressFiguresAfterTwoBlocks() {
    // Each handshake is followed by a wait of 3 seconds of the run's clock.
    auto job = JobOf(200, 1000);
    run->setFixedWait(3);
    print(job);
    RunProgress p = run->progress();
    QCOMPARE(p.runBytes, qint64{200000});
    QCOMPARE(p.answersTotal, qint64{3});
    QCOMPARE(p.lineCount, std::size_t{200});
    QVERIFY(answerHandshakeAfter(65000));
    QVERIFY(answerHandshakeAfter(130000));
    QVERIFY(waitForState(RunState::Awaiting));
    QVERIFY(receivedExactly(195000));
    p = run->progress();
    QCOMPARE(p.state, RunState::Awaiting);
    QCOMPARE(p.bytesHanded, qint64{195000});
    QCOMPARE(p.bytesAnswered, qint64{130000});
    QCOMPARE(p.lastHanded, std::optional<std::size_t>(194));
    QCOMPARE(p.linesSent, std::size_t{195});
    QCOMPARE(p.answers, qint64{2});
    QCOMPARE(p.answersTotal, qint64{3});
    QCOMPARE(p.strayBytes, qint64{0});
    QCOMPARE(run->lastAnsweredLine(), std::optional<std::size_t>(129));
    // Two waits of 3 seconds are behind; the rest at this run's pace.
    QVERIFY2(p.elapsedMs >= 6000, qPrintable(QString::number(p.elapsedMs)));
    QVERIFY(p.elapsedMs < 6000 + kTimeout * 1000 / kMsPerSecond);
    QCOMPARE(p.timeLeftMs, TimeLeftMs(p));
    QVERIFY(p.timeLeftMs >= 5000 * 6000 / 195000);
    QVERIFY(view->progressCalls >= 1);
    machine->send("!");
    QVERIFY(waitForEnd());
    // The last report comes as the run ends, with the final figures.
    QCOMPARE(view->lastProgress.state, RunState::Ended);
    QCOMPARE(view->lastProgress.bytesHanded, qint64{200000});
    QCOMPARE(view->lastProgress.answers, qint64{3});
    QCOMPARE(view->lastProgress.timeLeftMs, qint64{0});
    // After the end the clock stands still.
    const qint64 ended = run->progress().elapsedMs;
    Spin(30);
    QCOMPARE(run->progress().elapsedMs, ended);
  }

  void theLogTellsWhatHappened() {
    auto job = JobOf(140, 1000);
    print(job);
    QVERIFY(answerHandshakeAfter(65000));
    QVERIFY(waitForState(RunState::Waiting));
    machine->send("x");  // a byte that answers nothing
    QVERIFY(WaitUntil([&] { return run->progress().strayBytes == 1; }));
    run->stop();
    QVERIFY(waitForEnd());
    // A second run fails: the device goes while a handshake is awaited.
    print(job, 10);
    QVERIFY(waitForState(RunState::Awaiting));
    machine->hangUp();
    QVERIFY(waitForEnd());

    const QStringList lines = LogLines(logPath);
    QCOMPARE(lines.size(), 5);
    const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  ");
    for (const QString& line : lines) QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
    QVERIFY2(lines[0].contains("Print: port " + machine->path()) && lines[0].contains("job 140000 bytes") &&
                 lines[0].contains("from line 0"),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].contains("Answer 1 of 2 after line 64") && lines[1].contains("0:00:"), qPrintable(lines[1]));
    QVERIFY2(lines[2].contains("stopped (Stop)") && lines[2].contains("last answered line 64") &&
                 lines[2].contains("1 stray bytes") && lines[2].contains("65000 bytes handed to the port"),
             qPrintable(lines[2]));
    QVERIFY2(lines[3].contains("from line 10"), qPrintable(lines[3]));
    QVERIFY2(lines[4].contains("failure: reading from the port failed") && lines[4].contains("last answered line none"),
             qPrintable(lines[4]));
  }

  void stopWhileALineIsWrittenActsBeforeTheNext() {
    // Lines of 15000 bytes: the line holds more than the pseudo-terminal
    // takes at once, so the second line is still being written when Stop
    // comes. No block is complete before the fifth line.
    auto job = JobOf(8, 15000);
    machine->hold(true);
    print(job);
    QVERIFY(WaitUntil([&] { return run->link().port().bytesToWrite() > 0; }));
    const std::size_t handed = run->progress().linesSent;
    run->stop();
    machine->hold(false);
    QVERIFY(waitForEnd());
    QCOMPARE(run->progress().linesSent, handed);
    const qint64 sent = qint64(handed) * 15000;
    QVERIFY(receivedExactly(sent + kStopStrings.size()));
    QCOMPARE(machine->received(), Bytes(job).left(sent) + kStopStrings);
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Stopped});
  }

  void bytesBeforeTheBlockHasLeftAreStray() {
    // A line longer than the block limit is a block of its own. The machine
    // reads nothing for a while, so most of the block stays in the
    // program's buffer while the machine talks.
    auto job = JobOf(2, 70000);
    run->setFixedWait(0);
    machine->hold(true);
    print(job);
    QVERIFY(WaitUntil([&] {
      return run->progress().state == RunState::Awaiting && run->link().port().bytesToWrite() > 0;
    }));
    // Not answers: the machine has not got the block when they are read.
    machine->send("x");
    Spin(20);
    machine->send("y");
    Spin(20);
    QCOMPARE(run->progress().state, RunState::Awaiting);
    QVERIFY(run->progress().blockLeaving);
    QCOMPARE(run->progress().strayBytes, qint64{2});
    machine->hold(false);
    QVERIFY(receivedExactly(70000));
    QVERIFY(WaitUntil([&] { return !run->progress().blockLeaving; }));
    QCOMPARE(run->progress().answers, qint64{0});
    QVERIFY(answerHandshakeAfter(70000));
    QVERIFY(answerHandshakeAfter(140000));
    QVERIFY(waitForEnd());
    QCOMPARE(run->progress().answers, qint64{2});
    QCOMPARE(run->progress().strayBytes, qint64{2});
    QCOMPARE(run->progress().bytesRead, qint64{4});
    QCOMPARE(machine->received(), Bytes(job));
  }

  void pauseNeverMakesTheBlockLarger() {
    auto job = JobOf(200, 1000);
    run->setFixedWait(0);
    print(job);
    QVERIFY(answerHandshakeAfter(65000));
    // Late in the run the number shown is far above the start block size.
    QVERIFY(waitForState(RunState::Awaiting));
    QVERIFY(receivedExactly(130000));
    run->pause();
    machine->send("!");
    QVERIFY(waitForState(RunState::Waiting));
    QCOMPARE(run->FlowLimit(), qint64{64000});
    QCOMPARE(run->progress().answersTotal, qint64{3});
    run->start();
    // The next block is as large as the machine asked for, not larger.
    QVERIFY(answerHandshakeAfter(195000));
    QVERIFY(waitForEnd());
    QCOMPARE(machine->received(), Bytes(job));
  }

  void anUnwritableLogWarnsOnceAndThePrintGoesOn_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a directory") << "directory";
    QTest::newRow("a missing folder it cannot make") << "under a file";
  }
  void anUnwritableLogWarnsOnceAndThePrintGoesOn() {
    QFETCH(QString, kind);
    const QString path = logDir->filePath("log");
    if (kind == "fifo") {
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
      run->setLogPath(path);
    } else if (kind == "directory") {
      QVERIFY(QDir().mkpath(path));
      run->setLogPath(path);
    } else {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      run->setLogPath(path + "/print.log");
    }
    auto job = JobOf(70, 1000);
    run->setFixedWait(0);
    print(job);
    QVERIFY(answerHandshakeAfter(65000));
    QVERIFY(waitForEnd());
    QCOMPARE(machine->received(), Bytes(job));
    QCOMPARE(view->logProblems.size(), 1);
    QVERIFY(view->logProblems[0].startsWith(run->logPath() + ":"));
  }

  void closingDuringAPrintStopsItFirst() {
    auto job = JobOf(300, 1000);
    run->setFixedWait(0);
    print(job);
    QVERIFY(WaitUntil([&] { return machine->count() > 10000; }));
    QVERIFY(run->stopAndWait(3000));
    QVERIFY(!run->isRunning());
    QVERIFY(!run->link().isOpen());
    // The line in progress completed, then the pen went home and the job
    // was closed.
    const QByteArray received = machine->received();
    QVERIFY(received.endsWith(kStopStrings));
    const qsizetype sent = received.size() - kStopStrings.size();
    QCOMPARE(sent % 1000, 0);
    QCOMPARE(received.left(sent), Bytes(job).left(sent));
    QVERIFY(LogLines(logPath).last().contains("stopped (Stop)"));
  }

  void closingWhenTheStopCannotLeaveGivesUpInTime() {
    // A machine that takes nothing more: the stop strings cannot leave. On
    // the real clock the wait of the closing window acts before the run's
    // own bound.
    run->setSecondScale(1000);
    auto job = JobOf(8, 15000);
    machine->hold(true);
    print(job);
    // The device is full: the program's own buffer keeps what it cannot take.
    QVERIFY(WaitUntil([&] {
      if (run->link().port().bytesToWrite() == 0) return false;
      Spin(50);
      return run->link().port().bytesToWrite() > 0;
    }));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!run->stopAndWait(200));
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(!run->isRunning());
    QVERIFY(!run->link().isOpen());
    QCOMPARE(run->progress().ending, RunEnding::StopNotDrained);
    const QString last = LogLines(logPath).last();
    QVERIFY2(last.contains("stopped (Stop), cut short: the stop strings were handed to the port") &&
                 last.contains("had not left within 200 ms"),
             qPrintable(last));
  }

  void aSilentMachineIsNoticed() {
    auto job = JobOf(70, 1000);
    print(job);
    QVERIFY(waitForState(RunState::Awaiting));
    // A minute of the run's clock without an answer.
    Spin(kMsPerSecond * 30);
    RunProgress p = run->progress();
    QVERIFY(p.silentMs >= 25000);
    QCOMPARE(p.silenceLimitMs, qint64{60000});
    QVERIFY(!p.silenceTooLong);
    QVERIFY(WaitUntil([&] { return run->progress().silenceTooLong; }));
    QVERIFY(WaitUntil([&] { return LogLines(logPath).last().contains("The machine has been silent"); }));
    // Nothing was sent meanwhile, nothing given up.
    QCOMPARE(machine->count(), 65000);
    QCOMPARE(run->progress().state, RunState::Awaiting);
    machine->send("!");
    QVERIFY(waitForState(RunState::Waiting));
    QCOMPARE(run->progress().silentMs, qint64{0});
    run->stop();
    QVERIFY(waitForEnd());
    QCOMPARE(LogLines(logPath).filter("The machine has been silent").size(), 1);
  }

  void theWaitIsShownAndCanBeSet() {
    // The rules of the timer: the first wait lasts until Start.
    RunProgress idle = run->progress();
    QCOMPARE(idle.nextWait, WaitKind::UntilStart);
    auto job = JobOf(200, 1000);
    print(job);
    QVERIFY(answerHandshakeAfter(65000));
    QVERIFY(waitForState(RunState::Waiting));
    QCOMPARE(run->progress().waitNow, WaitKind::UntilStart);
    // The operator sets 20 seconds during the wait: Start ends this one, the
    // next handshake gets 20 seconds, counting down.
    run->setFixedWait(20);
    QCOMPARE(run->progress().nextWait, WaitKind::Timed);
    QCOMPARE(run->progress().nextWaitSeconds, qint64{20});
    run->start();
    QVERIFY(answerHandshakeAfter(130000));
    QVERIFY(waitForState(RunState::Waiting));
    const qint64 first = run->progress().waitLeftMs;
    QCOMPARE(run->progress().waitNow, WaitKind::Timed);
    QVERIFY(first > 0 && first <= 20000);
    Spin(kMsPerSecond * 5);
    QVERIFY(run->progress().waitLeftMs < first);
    // 0: the next handshake goes on at once.
    run->setFixedWait(0);
    QCOMPARE(run->progress().nextWait, WaitKind::None);
    QVERIFY(waitForState(RunState::Awaiting));
    machine->send("!");
    QVERIFY(waitForEnd());
    QCOMPARE(machine->received(), Bytes(job));
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Ended});
  }

  void buttonsFollowTheState() {
    struct Case {
      RunState state;
      int stops;
      bool printable;
      PrintButtons buttons;  // print, start, pause, stop
    };
    const Case cases[] = {
        {RunState::Idle, 0, false, {false, false, false, false}},
        {RunState::Idle, 0, true, {true, false, false, false}},
        {RunState::Sending, 0, true, {false, false, true, true}},
        {RunState::Awaiting, 0, true, {false, false, true, true}},
        {RunState::Answered, 0, true, {false, false, true, true}},
        {RunState::Waiting, 0, true, {false, true, false, true}},
        // Stop stays on for the second Stop, which skips the waits.
        {RunState::Stopping, 1, true, {false, false, false, true}},
        {RunState::Stopping, 2, true, {false, false, false, false}},
        {RunState::Finishing, 0, true, {false, false, false, false}},
        {RunState::Finishing, 1, true, {false, false, false, true}},
        {RunState::Ended, 0, false, {false, false, true, false}},
        {RunState::Stopped, 1, false, {false, false, false, false}},
        {RunState::Failed, 0, false, {true, false, false, false}},
    };
    for (const Case& c : cases) {
      RunProgress p;
      p.state = c.state;
      p.stopRequests = c.stops;
      QVERIFY(ButtonsFor(p, c.printable) == c.buttons);
    }
  }

  // A machine that answers each block the moment its last byte has come,
  // at any moment of the run's event loop, even while it is busy: over a
  // hundred blocks, every answer is taken and the job goes out whole.
  void aMachineThatAnswersAtOnceGetsTheWholeJob() {
    run->setFixedWait(0);
    auto job = JobOf(8000, 1000);  // 124 blocks of 65 lines
    const qint64 total = static_cast<qint64>(job->textBytes());
    test::QuickMachine quick(total, 65000);
    // The run's event loop is busy now and then, as a window's is.
    QTimer busy;
    int turns = 0;
    connect(&busy, &QTimer::timeout, [&] {
      if (++turns % 7 == 0) ::usleep(20000);
    });
    busy.start(3);
    run->print(quick.path(), job);
    const bool ended = WaitUntil([&] { return !run->isRunning(); }, 60000);
    busy.stop();
    if (!ended) run->shutdown();
    QVERIFY2(ended, qPrintable(QString("stuck after %1 answers").arg(run->progress().answers)));
    QCOMPARE(view->outcomes, QList<RunOutcome>{RunOutcome::Ended});
    QCOMPARE(quick.received(), total);
    QVERIFY(!quick.sentEarly());
    QCOMPARE(run->progress().answers, qint64{123});
    QCOMPARE(run->progress().strayBytes, qint64{0});
  }

  void closingTheWindowClosesThePort() {
    auto job = JobOf(70, 1000);
    print(job);
    QVERIFY(waitForState(RunState::Awaiting));
    const int calls = view->calls;
    run->shutdown();
    QVERIFY(!run->isRunning());
    QVERIFY(!run->link().isOpen());
    machine->send("!");
    Spin(30);
    QCOMPARE(view->calls, calls);
    QCOMPARE(machine->count(), 65000);
  }
};

QTEST_GUILESS_MAIN(PrintRunTest)
#include "PrintRunTest.moc"
