#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QRect>
#include <QSize>

namespace astrovane::forms {

// The look that check boxes and radio buttons share: the mark at the left, vertically centred, the
// text after it; no background. Drawn by us, so the colours follow the control's brushes and not the
// Qt style's palette.
struct ChoiceButtonLook {
  enum class Mark { Box, Circle };
  static constexpr int MarkSize = 16;
  static constexpr int TextGap = 6;

  static void Paint(QAbstractButton& button, Mark mark, const QColor& text);
  static QSize SizeHint(const QAbstractButton& button);
  // Where the text is drawn: right of the mark, the whole height.
  static QRect TextArea(const QAbstractButton& button);
};

}  // namespace astrovane::forms
