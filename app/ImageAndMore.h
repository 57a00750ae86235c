#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>

#include "imaging/Picture.h"
#include "workspace/PictureImage.h"

namespace velmar {

// The picture view. It shows its picture centred and scaled to fit its own
// bounds with the proportions kept; zoom and pan work by moving and sizing
// the control itself inside its panel. The picture routines are forwarded
// to the free functions of imaging/.
class TImageAndMore : public QWidget {
  Q_OBJECT

 public:
  explicit TImageAndMore(QWidget* parent = nullptr);

  // The view picture.
  const Picture& picture() const { return *picture_; }
  // A reference that stays valid and unchanged while the caller holds it,
  // whatever the view is given meanwhile (a compile reads it while the
  // event loop turns).
  std::shared_ptr<const Picture> sharedPicture() const { return picture_; }
  // The view picture for changing in place; call pictureChanged() after.
  // A picture somebody still holds through sharedPicture() is copied first.
  Picture& editPicture();
  void setPicture(const Picture& picture);
  void pictureChanged();

  // Shows another picture in place of the view picture, with the same fit,
  // zoom and pan (the burn preview); nullptr shows the view picture again.
  // The view picture itself is not touched.
  void showInstead(std::shared_ptr<const Picture> shown);
  bool showsInstead() const { return shownInstead_ != nullptr; }
  // The thin line drawn along the edge of a picture shown instead.
  static constexpr QRgb kPreviewFrame = 0xff0078d7;
  // The picture on screen: the view picture, or the one shown instead.
  const Picture& shownPicture() const { return shownInstead_ ? *shownInstead_ : *picture_; }
  // Marks pixels of the shown picture in colour (a burn segment); nothing:
  // no mark.
  void setMark(std::optional<QRect> pixels);
  std::optional<QRect> mark() const { return mark_; }

  // Where the picture lands inside the control's bounds.
  QRect pictureRect() const;

  // Pixel-format operations, here for callers that work on Qt images.
  static bool ConvertPixelFormat(QImage& Bitmap, PixelFormat Format);
  static void ForcePixelFormat(QImage& Bitmap, PixelFormat Format);

 signals:
  void mousePressed(QMouseEvent* event);
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  std::shared_ptr<Picture> picture_;
  std::shared_ptr<const Picture> shownInstead_;
  std::optional<QRect> mark_;
  QImage scratch_;  // reused for every paint
};

}  // namespace velmar
