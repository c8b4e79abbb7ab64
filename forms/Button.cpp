/*
 * Keeps one look (disabled, pressed, pointer over or normal) and derives everything painted from
 * it. event() compares the live state with the stored look around Qt's own handling; a difference
 * runs UpdateColors, which sets the brushes, starts the opacity and scale animations and ends in
 * UpdateContent, where text or picture is chosen. paintEvent only reads the results, so a change
 * to them must be followed by update().
 */
#include "forms/Button.h"

#include <algorithm>

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QVariantAnimation>

#include "forms/AstrovaneControlStyle.h"
#include "forms/DrawnPictures.h"

namespace astrovane::forms {
namespace {

// Left, top, right, bottom. With the border pixel on each side, a 100 by 30 button keeps 82 by 24
// for its caption.
constexpr QMargins kTextPadding{8, 2, 8, 2};

// Takes an int so that a sum past the byte range arrives whole: 250 + 24 = 274 becomes 255 instead
// of wrapping to 18.
std::uint8_t Clamp(int component) { return static_cast<std::uint8_t>(std::clamp(component, 0, 255)); }

// Qt's button reads '&' as a shortcut mark; captions show it as it is.
QString EscapeAmpersands(const QString& text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
  return escaped;
}

// True for an empty text too, so a button without a caption shows its picture.
bool IsBlank(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

}  // namespace

Button::Button(QWidget* parent) : ButtonBase(parent), AstrovaneControlColors(Color::Black()) {
  opacityTransition_ = new QVariantAnimation(this);
  scaleTransition_ = new QVariantAnimation(this);
  for (auto* transition : {opacityTransition_, scaleTransition_}) transition->setDuration(TransitionMs);
  connect(opacityTransition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    opacity_ = value.toDouble();
    update();
  });
  connect(scaleTransition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    scale_ = value.toDouble();
    update();
  });

  AstrovaneControlStyle::InitializeControl(*this);
  padding_ = kTextPadding;
  // Hover looks need the pointer's enter and leave.
  setAttribute(Qt::WA_Hover, true);
  AstrovaneControlStyle::HookEnabledChanged(*this, [this] { UpdateColors(); });
  UpdateColors();
}

Button::~Button() = default;

QString Button::GetText() const { return pictureShown_ ? QString() : content_; }

// pictureShown_ is cleared before UpdateContent, because GetText would otherwise report an empty
// caption and the new one would be lost. If the text is blank and a picture is held, UpdateContent
// switches straight back to the picture. TextChanged comes last, so handlers see the settled
// content.
void Button::SetText(const QString& text) {
  content_ = text.isNull() ? QString(QLatin1String("")) : text;
  pictureShown_ = false;
  QPushButton::setText(EscapeAmpersands(content_));
  UpdateContent();
  UpdateElidedTip();
  TextChanged.Raise(*this, EventArgs{});
}

void Button::SetElidesText(bool on) {
  if (elides_ == on) return;
  elides_ = on;
  // UpdateElidedTip does nothing once eliding is off, so the tip has to be cleared here.
  if (!on) setToolTip(QString());
  UpdateElidedTip();
  update();
}

QString Button::ShownText() const {
  // A caption with line breaks is never cut, since elidedText treats its input as one line.
  if (!elides_ || pictureShown_ || content_.contains(QLatin1Char('\n'))) return content_;
  return QFontMetricsF(font()).elidedText(content_, Qt::ElideRight, TextArea().width());
}

// Leaves the tool tip alone while eliding is off, so a tip set from outside stays. While it is on,
// this owns the tip and overwrites it.
void Button::UpdateElidedTip() {
  if (!elides_) return;
  setToolTip(ShownText() == content_ ? QString() : content_);
}

void Button::SetImage(const Picture& image) {
  // The old picture goes only now that the new content is in place. Copied, not moved out: image may
  // be the one the button holds.
  const Picture previous = image_;
  image_ = image;
  UpdateContent();
}

// Each channel is clamped by itself: (240, 100, 0) shifted by 24 gives (255, 124, 24).
Color Button::ShiftColor(const Color& color, int amount) {
  return Color::FromArgb(color.A(), Clamp(color.R() + amount), Clamp(color.G() + amount), Clamp(color.B() + amount));
}

// The order is the priority: a disabled button stays Disabled under the pointer, and a pressed one
// is Pressed although the pointer is over it.
Button::Look Button::CurrentState() const {
  if (!isEnabled()) return Look::Disabled;
  if (isDown()) return Look::Pressed;
  if (underMouse()) return Look::PointerOver;
  return Look::Normal;
}

void Button::UpdateColors() {
  // Stored before setPalette below, whose change event passes through event(): the look already
  // matches there, so UpdateColors is not entered again.
  look_ = CurrentState();
  lookApplied_ = true;
  Color fore = ForeColor();
  Color back = BackColor();
  double opacity = 1.0;
  double scale = 1.0;
  switch (look_) {
    case Look::Disabled:
      opacity = 0.85;
      break;
    case Look::Pressed:
      back = ShiftColor(back, 24);
      fore = ShiftColor(fore, 48);
      opacity = 0.94;
      scale = 0.97;
      break;
    case Look::PointerOver:
      back = ShiftColor(back, 16);
      fore = ShiftColor(fore, 24);
      opacity = 0.98;
      break;
    case Look::Normal:
      break;
  }
  const bool enabled = isEnabled();
  // The caption keeps the unshifted colour in every look; border and background brighten.
  textBrush_ = AstrovaneControlStyle::ForegroundBrush(ForeColor(), enabled);
  backBrush_ = AstrovaneControlStyle::BackgroundBrush(back, enabled, false);
  borderBrush_ = AstrovaneControlStyle::BorderBrush(fore, enabled);

  // Starts from the current palette so that the roles not set here keep their brushes.
  QPalette colours = palette();
  AstrovaneControlStyle::SetInAllGroups(colours, {QPalette::ButtonText, QPalette::WindowText}, textBrush_);
  AstrovaneControlStyle::SetInAllGroups(colours, {QPalette::Button}, backBrush_);
  setPalette(colours);

  Glide(*opacityTransition_, opacity_, opacity);
  targetOpacity_ = opacity;
  Glide(*scaleTransition_, scale_, scale);
  targetScale_ = scale;
  UpdateContent();
}

// Moves shown towards target. An animation already heading there is left running, so repeated
// UpdateColors calls do not restart it. One heading elsewhere is stopped and a new one starts from
// the value on screen: a press released at scale 0.98 grows from 0.98 to 1.0 without a jump.
void Button::Glide(QVariantAnimation& transition, double& shown, double target) {
  if (transition.state() == QAbstractAnimation::Running) {
    if (transition.endValue().toDouble() == target) return;
    transition.stop();
  }
  if (shown == target) return;
  // A button nobody sees has nothing to animate.
  if (!isVisible()) {
    // No update() is needed for this direct write, as UpdateColors ends in UpdateContent, which
    // asks for the repaint.
    shown = target;
    return;
  }
  transition.setStartValue(shown);
  transition.setEndValue(target);
  transition.start();
}

void Button::UpdateContent() {
  const QString text = GetText();
  if (!image_.IsNull() && IsBlank(text)) {
    // The picture takes the place of the caption, as content of its own.
    pictureShown_ = true;
    content_ = QLatin1String("");
    if (!QPushButton::text().isEmpty()) QPushButton::setText(QString());
    // Without padding the picture may fill everything inside the border: 38 by 38 on a 40 by 40
    // button.
    padding_ = QMargins(0, 0, 0, 0);
  } else {
    // Reached only after the picture was set to null: the text counts as blank while a picture
    // shows, so a picture still held would take the branch above.
    if (pictureShown_) {
      pictureShown_ = false;
      content_ = text;
      QPushButton::setText(EscapeAmpersands(content_));
    }
    padding_ = kTextPadding;
  }
  update();
}

QRect Button::TextArea() const { return rect().adjusted(1, 1, -1, -1).marginsRemoved(padding_); }

bool Button::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
      // Any reason but the mouse shows the outline, so focus set by code shows it as well.
      focusVisible_ = static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason;
      break;
    case QEvent::FocusOut:
      focusVisible_ = false;
      break;
    default:
      break;
  }
  // Qt announces changes of the pressed and pointer-over states in several ways (signals, enter and
  // leave, repaints after setDown); comparing the state around every event catches them all.
  if (event->type() == QEvent::Paint && CurrentState() != look_) UpdateColors();
  const bool result = ButtonBase::event(event);
  // Both change how much of the caption fits, so the tip may have to appear or go.
  if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) UpdateElidedTip();
  // lookApplied_ holds this back for events that arrive before the constructor's first
  // UpdateColors.
  if (lookApplied_ && CurrentState() != look_) UpdateColors();
  return result;
}

void Button::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setOpacity(opacity_);
  const QRectF whole(rect());
  // Scales about the centre: at 0.97 a 100 pixel wide button is drawn 97 wide, 1.5 pixels in from
  // each side.
  if (scale_ != 1.0) {
    const QPointF centre = whole.center();
    painter.translate(centre);
    painter.scale(scale_, scale_);
    painter.translate(-centre);
  }
  const QRect area = rect();
  painter.fillRect(area, backBrush_);
  // The border is snapped to whole device pixels, so it stays whole at any scale and when the pressed
  // look shrinks the button.
  AstrovaneControlStyle::DrawFrame(painter, area, borderBrush_);

  const QRect inner = area.adjusted(1, 1, -1, -1);
  if (focusVisible_ && hasFocus()) {
    QPen dotted(textBrush_.color(), 1, Qt::DotLine);
    painter.setPen(dotted);
    // drawRect with a one pixel pen covers one pixel more than the width and height, hence 3 on
    // the right and bottom against 2 on the left and top: the gap to the border is 2 pixels all
    // round.
    painter.drawRect(inner.adjusted(2, 2, -3, -3));
  }
  const QRect content = TextArea();
  if (pictureShown_ && !image_.IsNull()) {
    QSizeF size = image_.Size();
    // Fits the picture in either direction, up or down: 200 by 100 in a 38 by 38 area becomes 38
    // by 19, centred.
    size.scale(QSizeF(content.size()), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(QRectF(content).center());
    PaintPicture(painter, target, image_);
    return;
  }
  painter.setPen(textBrush_.color());
  painter.setFont(font());
  // Draws the stored caption, not Qt's escaped one: without Qt::TextShowMnemonic drawText shows
  // '&' as it is.
  painter.drawText(content, Qt::AlignCenter, ShownText());
}

}  // namespace astrovane::forms
