#pragma once

#include <QTabWidget>

namespace velmar {

class CompactTabBar;

// The right-hand page control. Its tabs stand on the right, one under the
// other; at the design size the style's padding would push the last tab off
// the panel, so the tabs are made a little shorter along the bar and their
// captions are drawn turned to run along it.
// On a panel too short for the captions in one line, they are drawn in two.
class PageControl : public QTabWidget {
 public:
  explicit PageControl(QWidget* parent = nullptr);
  bool captionsInTwoLines() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  CompactTabBar* bar_;
};

}  // namespace velmar
