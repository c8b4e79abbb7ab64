#pragma once
#include <memory>

#include <QBrush>
#include <QColor>
#include <QMargins>
#include <QPixmap>
#include <QRect>
#include <QString>

#include "forms/AstrovaneControlColors.h"
#include "forms/ButtonBase.h"
#include "forms/Color.h"
#include "forms/DrawnPictures.h"
#include "forms/Event.h"

class QVariantAnimation;

namespace astrovane::forms {

// The push button of every form: a text, or a picture while the text is blank, in the program's
// colours, with four looks (normal, pointer over, pressed, disabled) that fade into each other.
class Button : public ButtonBase, public AstrovaneControlColors<Button> {
  Q_OBJECT

 public:
  enum class Look { Normal, PointerOver, Pressed, Disabled };

  explicit Button(QWidget* parent = nullptr);
  ~Button() override;

  // The caption; "" while the picture is shown.
  QString GetText() const;
  // Stores the caption (also an unchanged one), re-decides text or picture, raises TextChanged.
  void SetText(const QString& text);
  Event<Button&, const EventArgs&> TextChanged;

  const Picture& Image() const { return image_; }
  // The button holds the picture from now on and lets go of the previous one once the new content
  // shows (the same picture again is kept); a null picture means none.
  void SetImage(const Picture& image);

  // Re-applies the look of the current state, then the content.
  void UpdateColors();
  // Text content, or the picture when there is one and the text is blank.
  void UpdateContent();
  // The colour with amount added to red, green and blue (clamped); alpha kept; always an ARGB colour.
  static Color ShiftColor(const Color& color, int amount);

  // What the button shows now (for the window tools and the tests).
  Look CurrentLook() const { return look_; }
  bool ShowsPicture() const { return pictureShown_; }
  QMargins Padding() const { return padding_; }
  // Where the caption is drawn: inside the border and the padding.
  QRect TextArea() const;
  QColor TextColor() const { return textBrush_.color(); }
  QColor BackgroundColor() const { return backBrush_.color(); }
  QColor BorderColor() const { return borderBrush_.color(); }
  // The opacity and scale being shown (they glide towards the look's values for a short moment).
  double Opacity() const { return opacity_; }
  double Scale() const { return scale_; }
  double TargetOpacity() const { return targetOpacity_; }
  double TargetScale() const { return targetScale_; }

  static constexpr int TransitionMs = 90;

  // For a caption that holds text the user chose (a name): shown whole while it fits the text area,
  // otherwise cut after a whole character with an ellipsis; the whole caption is then the tool tip
  // (and, as always, the accessible name). Off by default.
  void SetElidesText(bool on);
  bool ElidesText() const { return elides_; }
  // The caption as drawn.
  QString ShownText() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Look CurrentState() const;
  void Glide(QVariantAnimation& animation, double& shown, double target);

  QString content_;  // the caption as stored (Qt's own text escapes '&')
  bool pictureShown_ = false;
  Picture image_;
  QMargins padding_{8, 2, 8, 2};
  Look look_ = Look::Normal;
  bool lookApplied_ = false;
  bool focusVisible_ = false;  // focus came from the keyboard: show it
  bool elides_ = false;
  void UpdateElidedTip();
  QBrush textBrush_;
  QBrush backBrush_;
  QBrush borderBrush_;
  double opacity_ = 1.0;
  double scale_ = 1.0;
  double targetOpacity_ = 1.0;
  double targetScale_ = 1.0;
  QVariantAnimation* opacityTransition_ = nullptr;
  QVariantAnimation* scaleTransition_ = nullptr;
};

}  // namespace astrovane::forms
