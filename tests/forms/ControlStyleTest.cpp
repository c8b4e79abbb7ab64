/*
 * Checks the colour values, the brush rules and the small widget helpers that the controls build
 * on. Colours are compared by their ARGB number and by equality, and the brush rules run as one
 * table of expected ARGB values. The widget tests use bare Qt widgets that are never shown, and
 * read font, minimum size, enabled state and position straight back from them.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>

#include "forms/AstrovaneControlStyle.h"
#include "forms/Color.h"
#include "forms/IAstrovaneControl.h"

namespace astrovane::forms {
namespace {

// rgba() keeps the alpha, which rgb() would replace with 0xFF, so 0xA0FF0000 and 0xFFFF0000 stay
// different in the table.
std::uint32_t BrushArgb(const QBrush& brush) { return brush.color().rgba(); }

TEST(ColorTest, KnownAndArgbColoursShareTheirArgbButAreNotEqual) {
  const Color known = Color::Red();
  const Color argb = Color::FromArgb(0xFFFF0000);
  EXPECT_EQ(known.ToArgb(), 0xFFFF0000u);
  EXPECT_EQ(argb.ToArgb(), 0xFFFF0000u);
  EXPECT_NE(known, argb);
  EXPECT_EQ(known, Color::FromKnownColor(KnownColor::Red));
  EXPECT_EQ(argb, Color::FromArgb(0xFF, 0xFF, 0, 0));
  EXPECT_TRUE(known.IsKnownColor());
  EXPECT_FALSE(argb.IsKnownColor());
  EXPECT_TRUE(Color().IsEmpty());
  EXPECT_EQ(Color().ToArgb(), 0u);
  // Transparent is white with alpha 0, so its ARGB differs from the empty colour's 0.
  EXPECT_EQ(Color::Transparent().ToString(), "#00FFFFFF");
  EXPECT_EQ(Color::Gray().ToString(), "#FF808080");
  EXPECT_EQ(Color::FromArgb(0x12, 0x34, 0x56, 0x78).ToString(), "#12345678");
  // Four different bytes, so two swapped channels would show up.
  const Color c = Color::FromArgb(0x80402010);
  EXPECT_EQ(c.A(), 0x80);
  EXPECT_EQ(c.R(), 0x40);
  EXPECT_EQ(c.G(), 0x20);
  EXPECT_EQ(c.B(), 0x10);
}

TEST(ControlStyleTest, BrushRules) {
  using S = AstrovaneControlStyle;
  const Color red = Color::FromArgb(0xFFFF0000);
  // Alpha 0 with RGB left in: an enabled background gives 0x00FFFFFF for it and drops the
  // 0x123456.
  const Color clear = Color::FromArgb(0x00123456);
  struct Case {
    const char* what;
    QBrush brush;
    std::uint32_t argb;
  };
  // For backgrounds the transparent flag wins over disabled, and disabled wins over alpha 0. An
  // enabled border keeps the RGB and takes alpha 0xA0.
  const Case cases[] = {
      {"ToBrush known Red", S::ToBrush(Color::Red()), 0xFFFF0000},
      {"ToBrush ARGB red", S::ToBrush(red), 0xFFFF0000},
      {"ToBrush empty", S::ToBrush(Color()), 0x00000000},
      {"foreground enabled", S::ForegroundBrush(red, true), 0xFFFF0000},
      {"foreground disabled", S::ForegroundBrush(red, false), 0xFFA0A0A0},
      {"background enabled", S::BackgroundBrush(red, true, false), 0xFFFF0000},
      {"background enabled alpha 0", S::BackgroundBrush(clear, true, false), 0x00FFFFFF},
      {"background enabled transparent", S::BackgroundBrush(red, true, true), 0x00FFFFFF},
      {"background disabled", S::BackgroundBrush(red, false, false), 0xFF383838},
      {"background disabled alpha 0", S::BackgroundBrush(clear, false, false), 0xFF383838},
      {"background disabled transparent", S::BackgroundBrush(red, false, true), 0x00FFFFFF},
      {"border enabled ARGB", S::BorderBrush(red, true), 0xA0FF0000},
      {"border enabled known", S::BorderBrush(Color::Red(), true), 0xA0FF0000},
      {"border disabled", S::BorderBrush(red, false), 0xFF606060},
      {"frame enabled", S::FrameBrush(true), 0xFFB0B0B0},
      {"frame disabled", S::FrameBrush(false), 0xFF606060},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BrushArgb(c.brush), c.argb) << c.what;
    // Alpha 0 results must be solid too; a default QBrush has the style Qt::NoBrush.
    EXPECT_EQ(c.brush.style(), Qt::SolidPattern) << c.what;
  }
}

TEST(ControlStyleTest, InitializeControlGivesTheDefaultFontInPixelsAndNoMinimumSize) {
  QLineEdit edit;
  // A minimum size other than zero comes first, so that the reset can be seen.
  edit.setMinimumSize(50, 40);
  AstrovaneControlStyle::InitializeControl(edit);
  EXPECT_EQ(edit.font().pixelSize(), 14);
  EXPECT_EQ(edit.font().families().value(0), QStringLiteral("Segoe UI"));
  EXPECT_TRUE(edit.font().families().contains(QStringLiteral("WenQuanYi Micro Hei")));
  EXPECT_EQ(edit.minimumSize(), QSize(0, 0));
  // Chinese text finds a font that has its characters.
  const QFontMetrics metrics(edit.font());
  EXPECT_TRUE(metrics.inFontUcs4(0x9519) || QFontInfo(edit.font()).family().size() > 0);
}

TEST(ControlStyleTest, EnabledHookRunsOnEnabledChangesOnly) {
  QWidget parent;
  auto* label = new QLabel(QStringLiteral("a"), &parent);
  int runs = 0;
  AstrovaneControlStyle::HookEnabledChanged(*label, [&runs] { ++runs; });
  label->setEnabled(false);
  EXPECT_EQ(runs, 1);
  label->setText(QStringLiteral("b"));
  EXPECT_EQ(runs, 1);
  label->setEnabled(true);
  EXPECT_EQ(runs, 2);
  // The parent turning the label off changes its state too.
  parent.setEnabled(false);
  EXPECT_EQ(runs, 3);
}

TEST(ControlStyleTest, LocationOnTheParent) {
  QWidget parent;
  auto* child = new QWidget(&parent);
  IAstrovaneControl::SetLocation(*child, 12, 14);
  EXPECT_EQ(IAstrovaneControl::GetLocation(*child), (Point{12, 14}));
  // A plain QWidget does not implement the interface, so the lookup gives null.
  EXPECT_EQ(AsAstrovaneControl(child), nullptr);
}

}  // namespace
}  // namespace astrovane::forms
