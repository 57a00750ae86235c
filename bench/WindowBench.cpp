// The window's side of a compile: the whole Compile handler against the core
// alone on the same picture, and how long the memo takes to show a job of a
// million lines. Run with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QElapsedTimer>
#include <QAbstractItemView>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/MainForm.h"
#include "bench/BenchPictures.h"
#include "job/DmplJob.h"

namespace {

template <class F, class Between = void (*)()>
double bestMs(int runs, F&& f, Between between = [] {}) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    between();
    QElapsedTimer t;
    t.start();
    f();
    best = std::min(best, t.nsecsElapsed() / 1e6);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  velmar::TMainForm form;
  form.show();
  form.showSheet(velmar::TMainForm::Sheet::Print);
  QApplication::processEvents();

  const velmar::Picture photo = velmar::bench::PhotoLike(4000, 3000);
  form.image->setPicture(photo);
  for (int passes : {1, 4}) {
    form.printSheet->setPasses(passes);
    const double core = bestMs(3, [&] {
      velmar::JobText job = velmar::CompileDmpl(photo, 1, passes);
      (void)job;
    });
    // The job's figures are counted beside the window after each compile;
    // each timed compile starts when the last one's count is done, as it
    // does when an operator compiles.
    auto figuresDone = [&] { form.waitForFigures(); };
    const double window = bestMs(
        3,
        [&] {
          form.compile();
          QApplication::processEvents();  // the memo shows its rows
        },
        figuresDone);
    const double handlerOnly = bestMs(3, [&] { form.compile(); }, figuresDone);
    const double figures = bestMs(3, [&] { form.waitForFigures(); }, [&] { form.compile(); });
    QApplication::processEvents();
    std::printf("compile N=%d: core %.1f ms, window %.1f ms (%.2fx; handler alone %.1f ms), %zu lines; "
                "the figures ready %.1f ms after the handler\n",
                passes, core, window, window / core, handlerOnly, form.JobLines->lineCount(), figures);
  }

  // A job of a million lines shown in the memo.
  auto job = std::make_shared<velmar::JobText>();
  for (int i = 0; i < 1000000; ++i) job->addLine("U1234,5678 D1234,5678 D1234,5999 U1234,5999 ");
  job->finish();
  std::shared_ptr<const velmar::JobText> shared = job;
  const double show = bestMs(3, [&] {
    form.printSheet->showJob(nullptr);
    QApplication::processEvents();
    QElapsedTimer t;
    form.printSheet->showJob(shared);
    auto* memo = form.printSheet->findChild<QAbstractItemView*>("jobMemo");
    memo->scrollToBottom();
    memo->repaint();
    QApplication::processEvents();
  });
  std::printf("memo shows 1,000,000 lines in %.1f ms\n", show);
  return 0;
}
