/*
 * Holds the pieces every adjustment sheet shares: operation argument ranges narrowed to int for
 * their controls, and the Apply button, whose click is forwarded as the applyPressed signal.
 */
#include "app/sheets/AdjustmentSheet.h"

#include "workspace/Operations.h"

namespace velmar {

BarRange OperationRange(std::string_view operation, std::size_t index) {
  // at() throws when the operation has no range at that index.
  const NumberRange& r = OperationNamed(operation).ranges.at(index);
  return {static_cast<int>(r.low), static_cast<int>(r.high)};
}

QPushButton* AdjustmentSheet::makeApplyButton() {
  applyButton_ = new QPushButton(tr("Применить"));
  applyButton_->setObjectName(QStringLiteral("applyButton"));
  connect(applyButton_, &QPushButton::clicked, this, &AdjustmentSheet::applyPressed);
  return applyButton_;
}

}  // namespace velmar
