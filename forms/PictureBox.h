#pragma once
#include <QLabel>

#include "forms/Color.h"
#include "forms/DrawnPictures.h"
#include "forms/IAstrovaneControl.h"

namespace astrovane::forms {

// Shows a picture, scaled evenly to fit the control and centred (one of our drawings is drawn afresh at
// that size, see DrawnPictures.h). The colours are only kept: the picture box draws nothing with them.
// Pictures are values: the one replaced by SetImage is freed as soon as nobody else holds it, and
// setting the shown picture again changes nothing.
class PictureBox : public QLabel, public IAstrovaneControl {
 public:
  explicit PictureBox(QWidget* parent = nullptr);

  // Null when there is no picture.
  const Picture& Image() const { return image_; }
  void SetImage(const Picture& image);

  // ---- IAstrovaneControl
  bool IsEnabled() const override { return isEnabled(); }
  Color ForeColor() const override { return foreColor_; }
  void SetForeColor(const Color& color) override { foreColor_ = color; }
  Color BackColor() const override { return backColor_; }
  void SetBackColor(const Color& color) override { backColor_ = color; }

  // Where the picture lands in the control (empty without a picture).
  QRectF ImageRect() const;

  QSize minimumSizeHint() const override { return QSize(0, 0); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Picture image_;
  Color foreColor_ = Color::Red();
  Color backColor_ = Color::Black();
};

}  // namespace astrovane::forms
