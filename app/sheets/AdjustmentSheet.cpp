#include "app/sheets/AdjustmentSheet.h"

namespace velmar {

QPushButton* AdjustmentSheet::makeApplyButton() {
  applyButton_ = new QPushButton(tr("Применить"));
  applyButton_->setObjectName(QStringLiteral("applyButton"));
  connect(applyButton_, &QPushButton::clicked, this, &AdjustmentSheet::applyPressed);
  return applyButton_;
}

}  // namespace velmar
