#include <gtest/gtest.h>

#include "forms/CheckBox.h"
#include "forms/ChoiceButtonLook.h"
#include "tests/forms/ShownWindow.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::forms {
namespace {

// The application's look for an unchecked check box, in every window: a black box with a white border.
TEST(AppLooksTest, AnUncheckedCheckBoxIsABlackBoxWithAWhiteBorder) {
  testing::ShownWindow window;
  auto* check = new CheckBox(window.Widget());
  check->setGeometry(10, 10, 120, 24);
  check->setText(QStringLiteral("Tracking"));
  window.Show();
  const int middle = 12;  // the box is centred on the control's height
  QImage image = testing::Grab(*check);
  EXPECT_EQ(testing::PixelAt(image, 0, middle), 0xFFFFFFFFu);                                     // border
  EXPECT_EQ(testing::PixelAt(image, ChoiceButtonLook::MarkSize / 2, middle - 5), 0xFF000000u);  // inside
  check->SetChecked(true);
  image = testing::Grab(*check);
  EXPECT_NE(testing::PixelAt(image, 0, middle), 0xFFFFFFFFu);  // a checked box takes the text colour
}

}  // namespace
}  // namespace astrovane::forms
