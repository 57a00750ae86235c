#pragma once

#include "app/sheets/AdjustmentSheet.h"

namespace velmar {

// "Уровни": three vertical bars, 0..255. The sheet is built but kept hidden
// and disabled; its bars and its Apply are still wired the way the older
// windows had them (the middle and top bars report "changed", Apply is the
// dithering sheet's Apply), so nothing depends on its being unreachable.
class LevelsSheet : public AdjustmentSheet {
  Q_OBJECT

 public:
  explicit LevelsSheet(QWidget* parent = nullptr);
  // Its bars rebuild the RGB sheet's preview (the window wires that).
  bool hasPreview() const override { return false; }
};

}  // namespace velmar
