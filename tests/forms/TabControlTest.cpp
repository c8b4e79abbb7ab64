#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QTest>

#include "forms/Form.h"
#include "forms/TabControl.h"
#include "tests/forms/ShownWindow.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::forms {
namespace {

using testing::PixelAt;

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

class TabControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tabs = new TabControl(window.Widget());
    tabs->setGeometry(0, 0, 874, 400);
    tabs->SelectedIndexChanged.Add([this](TabControl& sender, const EventArgs&) {
      EXPECT_EQ(&sender, tabs);
      ++events;
    });
  }

  std::shared_ptr<TabPage> AddPage(const char* text) {
    auto page = std::make_shared<TabPage>(QString::fromUtf8(text));
    tabs->TabPages().Add(page);
    return page;
  }

  // Five pages as the main window has them.
  void AddFivePages() {
    for (const char* text : {"Main", "Mount", "Dome", "Focuser/Rotator", "Filter Wheel"}) pages.push_back(AddPage(text));
  }

  QStringList HeaderTexts() const {
    QStringList texts;
    for (TabHeader* header : tabs->Headers()) texts << header->text();
    return texts;
  }

  testing::ShownWindow window{900, 420};
  TabControl* tabs = nullptr;
  std::vector<std::shared_ptr<TabPage>> pages;
  int events = 0;
};

TEST_F(TabControlTest, WithoutPagesThereIsNothingToShow) {
  window.Show();
  EXPECT_TRUE(tabs->Headers().empty());
  EXPECT_TRUE(tabs->SelectionBar()->isHidden());
  EXPECT_EQ(tabs->SelectedTab(), nullptr);
  EXPECT_TRUE(tabs->PageHost()->children().isEmpty());
  EXPECT_EQ(events, 0);
  const QImage image = testing::Grab(*tabs);
  EXPECT_EQ(PixelAt(image, 0, 0), kRed);  // the page area starts at the top
  EXPECT_EQ(PixelAt(image, 400, 200), kBlack);
}

TEST_F(TabControlTest, TheFirstPageAddedIsSelectedWithOneEvent) {
  auto main = AddPage("Main");
  EXPECT_EQ(tabs->SelectedTab(), main);
  EXPECT_EQ(events, 1);
  AddPage("Mount");
  EXPECT_EQ(tabs->SelectedTab(), main);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(HeaderTexts(), (QStringList{"Main", "Mount"}));
  EXPECT_TRUE(tabs->Headers()[0]->IsSelectedHeader());
}

TEST_F(TabControlTest, SelectTabTakesOnlyVisibleEnabledPagesOfItsOwn) {
  AddFivePages();
  events = 0;
  tabs->SelectTab(pages[2].get(), true);
  EXPECT_EQ(tabs->SelectedTab(), pages[2]);
  EXPECT_EQ(events, 1);
  tabs->SelectTab(pages[2].get(), false);
  EXPECT_EQ(events, 1);
  tabs->SelectTab(pages[3].get(), false);  // selected without event
  EXPECT_EQ(tabs->SelectedTab(), pages[3]);
  EXPECT_EQ(events, 1);

  TabPage stranger(QStringLiteral("Stranger"));
  pages[1]->SetEnabled(false);
  pages[4]->SetVisible(false);
  tabs->UpdateTabs();
  events = 0;
  for (const TabPage* refused : {pages[3].get(), pages[1].get(), pages[4].get(), &stranger}) {
    tabs->SelectTab(refused, true);
    EXPECT_EQ(tabs->SelectedTab(), pages[3]);
  }
  EXPECT_EQ(events, 0);

  // No page: the selection is settled again (the first page), and the event comes twice when asked.
  tabs->SelectTab(nullptr, true);
  EXPECT_EQ(tabs->SelectedTab(), pages[0]);
  EXPECT_EQ(events, 2);
}

TEST_F(TabControlTest, DisablingTheSelectedPageMovesTheSelectionToTheFirstUsablePage) {
  AddFivePages();
  QLabel mainContent(QStringLiteral("main"));
  QLabel mountContent(QStringLiteral("mount"));
  pages[0]->SetContent(mainContent);
  pages[1]->SetContent(mountContent);
  window.Show();
  tabs->SelectTab(pages[1].get(), true);
  EXPECT_EQ(mountContent.parentWidget(), tabs->PageHost());
  events = 0;

  pages[1]->SetEnabled(false);
  EXPECT_EQ(tabs->SelectedTab(), pages[1]);  // plain field: nothing happens until UpdateTabs
  tabs->UpdateTabs();
  EXPECT_EQ(tabs->SelectedTab(), pages[0]);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(mainContent.parentWidget(), tabs->PageHost());
  EXPECT_TRUE(mainContent.isVisible());
  EXPECT_EQ(mainContent.pos(), QPoint(0, 0));
  EXPECT_EQ(mountContent.parentWidget(), nullptr);
  EXPECT_TRUE(mountContent.isHidden());

  // The disabled page keeps its header, which cannot be clicked.
  ASSERT_EQ(tabs->Headers().size(), 5u);
  TabHeader* mountHeader = tabs->Headers()[1];
  EXPECT_FALSE(mountHeader->isEnabled());
  QTest::mouseClick(mountHeader, Qt::LeftButton);
  EXPECT_EQ(tabs->SelectedTab(), pages[0]);
  EXPECT_EQ(events, 1);
}

TEST_F(TabControlTest, ClickingAHeaderSelectsItsPage) {
  AddFivePages();
  window.Show();
  events = 0;
  QTest::mouseClick(tabs->Headers()[2], Qt::LeftButton);
  EXPECT_EQ(tabs->SelectedTab(), pages[2]);
  EXPECT_EQ(events, 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the old headers are gone now
  EXPECT_EQ(tabs->findChildren<TabHeader*>().size(), 5);
  EXPECT_TRUE(tabs->Headers()[2]->IsSelectedHeader());
  EXPECT_EQ(tabs->Headers()[2]->accessibleName(), QStringLiteral("Dome"));
  EXPECT_EQ(tabs->findChild<TabHeader*>(QStringLiteral("Dome")), tabs->Headers()[2]);
}

TEST_F(TabControlTest, AHandlerMaySelectAgainFromInsideTheEvent) {
  AddFivePages();
  pages[3]->SetEnabled(false);
  tabs->UpdateTabs();
  // The main window's rule: a disabled device page sends the selection back to the first page.
  tabs->SelectedIndexChanged.Add([this](TabControl&, const EventArgs&) {
    if (tabs->SelectedTab() != pages[0]) tabs->SelectTab(pages[0].get(), true);
  });
  events = 0;
  tabs->SelectTab(pages[2].get(), true);
  EXPECT_EQ(tabs->SelectedTab(), pages[0]);
  EXPECT_EQ(events, 2);
}

TEST_F(TabControlTest, HeaderWidthsShareTheControlUpToTheMaximum) {
  tabs->SetItemSize(160, 80);
  AddFivePages();
  window.Show();
  // 874 / 5 = 174: the headers are 160 wide and the strip's last 74 units stay empty.
  ASSERT_EQ(tabs->Headers().size(), 5u);
  for (TabHeader* header : tabs->Headers()) EXPECT_EQ(header->size(), QSize(160, 80));
  EXPECT_EQ(tabs->Headers()[4]->x(), 640);
  tabs->SelectTab(pages[2].get(), false);
  EXPECT_EQ(tabs->SelectionBar()->geometry(), QRect(320, 77, 160, 4));
  EXPECT_TRUE(tabs->SelectionBar()->isVisible());

  tabs->resize(600, 400);
  EXPECT_EQ(tabs->Headers()[0]->width(), 120);
  EXPECT_EQ(tabs->SelectionBar()->geometry(), QRect(240, 77, 120, 4));

  // A hidden page has no header; the others grow, up to the maximum.
  pages[1]->SetVisible(false);
  tabs->UpdateTabs();
  EXPECT_EQ(HeaderTexts(), (QStringList{"Main", "Dome", "Focuser/Rotator", "Filter Wheel"}));
  EXPECT_EQ(tabs->Headers()[0]->width(), 150);
  EXPECT_EQ(tabs->SelectionBar()->x(), 150);  // Dome is the second visible header now

  // Narrower than the number of visible pages: the maximum width.
  tabs->resize(3, 400);
  EXPECT_EQ(tabs->GetTabWidth(4), 160);
  EXPECT_EQ(tabs->Headers()[0]->width(), 160);
  EXPECT_EQ(tabs->GetTabWidth(0), 160);
}

TEST_F(TabControlTest, ItemSizeAndFontSizeRebuildOnlyWhenTheyChange) {
  AddFivePages();
  TabHeader* before = tabs->Headers()[0];
  tabs->SetItemSize(170, 40);  // the initial size: nothing
  EXPECT_EQ(tabs->Headers()[0], before);
  tabs->SetHeaderFontSize(14.05);  // less than 0.1 away: nothing
  EXPECT_EQ(tabs->Headers()[0], before);
  EXPECT_EQ(tabs->HeaderFontSize(), 14);
  tabs->SetHeaderFontSize(16);
  EXPECT_NE(tabs->Headers()[0], before);
  EXPECT_EQ(tabs->Headers()[0]->font().pixelSize(), 16);
  tabs->SetItemSize(170, 50);
  EXPECT_EQ(tabs->Headers()[0]->height(), 50);
  EXPECT_EQ(tabs->PageFrame()->y(), 50);
  EXPECT_EQ(tabs->Headers()[0]->font().weight(), QFont::Bold);
  EXPECT_EQ(tabs->Headers()[1]->font().weight(), QFont::Normal);
}

TEST_F(TabControlTest, AnEmbeddedFormLoadsWhenItsPageIsFirstShown) {
  AddFivePages();
  Form panel;
  panel.resize(300, 200);
  int loads = 0;
  panel.Load.Add([&](Form&, const EventArgs&) { ++loads; });
  pages[1]->SetContent(panel);
  window.Show();
  EXPECT_EQ(loads, 0);
  tabs->SelectTab(pages[1].get(), true);
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(panel.isVisible());
  tabs->SelectTab(pages[0].get(), true);
  EXPECT_FALSE(panel.isVisible());
  tabs->SelectTab(pages[1].get(), true);
  EXPECT_EQ(loads, 1);
  pages[1]->RemoveContent(panel);
}

TEST_F(TabControlTest, TheKeyboardReachesTheHeaders) {
  AddFivePages();
  window.Show();
  tabs->Headers()[3]->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(tabs->Headers()[3]->hasFocus());
  QTest::keyClick(tabs->Headers()[3], Qt::Key_Space);
  EXPECT_EQ(tabs->SelectedTab(), pages[3]);
  // The rebuilt header of the same page keeps the focus.
  EXPECT_TRUE(tabs->Headers()[3]->hasFocus());
}

TEST_F(TabControlTest, AClickTakesTheFocusMarkOnlyFromAnotherHeader) {
  AddFivePages();
  window.Show();
  // The shown window focuses its first header; without it, a click selects without focusing.
  for (TabHeader* header : tabs->Headers()) header->clearFocus();
  QTest::mouseClick(tabs->Headers()[1], Qt::LeftButton);
  EXPECT_EQ(tabs->SelectedTab(), pages[1]);
  for (TabHeader* header : tabs->Headers()) EXPECT_FALSE(header->hasFocus());
  // A focused header hands its focus to the clicked one.
  tabs->Headers()[0]->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(tabs->Headers()[0]->hasFocus());
  QTest::mouseClick(tabs->Headers()[2], Qt::LeftButton);
  EXPECT_EQ(tabs->SelectedTab(), pages[2]);
  EXPECT_FALSE(tabs->Headers()[0]->hasFocus());
  EXPECT_TRUE(tabs->Headers()[2]->hasFocus());
}

TEST_F(TabControlTest, AllPagesDisabledLeavesNothingSelected) {
  AddFivePages();
  QLabel content(QStringLiteral("main"));
  pages[0]->SetContent(content);
  window.Show();
  events = 0;
  for (auto& page : pages) page->SetEnabled(false);
  tabs->UpdateTabs();
  EXPECT_EQ(tabs->SelectedTab(), nullptr);
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(tabs->SelectionBar()->isHidden());
  EXPECT_TRUE(tabs->PageHost()->findChildren<QWidget*>().isEmpty());
  EXPECT_EQ(tabs->Headers().size(), 5u);
  for (TabHeader* header : tabs->Headers()) EXPECT_FALSE(header->isEnabled());
}

TEST_F(TabControlTest, ContentShowsWhileItsPageIsSelected) {
  AddFivePages();
  window.Show();
  QLabel first(QStringLiteral("first"));
  first.resize(123, 45);
  pages[0]->SetContent(first);  // the selected page: shown at once
  EXPECT_EQ(first.parentWidget(), tabs->PageHost());
  EXPECT_TRUE(first.isVisible());
  EXPECT_EQ(first.geometry(), QRect(0, 0, 123, 45));  // its own size, top left

  QLabel other(QStringLiteral("other"));
  pages[2]->SetContent(other);  // not selected: not shown yet
  EXPECT_EQ(other.parentWidget(), nullptr);
  EXPECT_FALSE(other.isVisible());
  tabs->SelectTab(pages[2].get(), true);
  EXPECT_EQ(other.parentWidget(), tabs->PageHost());
  EXPECT_EQ(first.parentWidget(), nullptr);

  // Removing a control that is not the content changes nothing and raises nothing.
  int changed = 0;
  pages[2]->Changed.Add([&](TabPage&, const EventArgs&) { ++changed; });
  pages[2]->RemoveContent(first);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(pages[2]->Content(), &other);
  pages[2]->RemoveContent(other);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(pages[2]->Content(), nullptr);
  EXPECT_EQ(other.parentWidget(), nullptr);
  EXPECT_TRUE(tabs->PageHost()->findChildren<QWidget*>().isEmpty());
}

TEST_F(TabControlTest, RemovedPagesAreNoLongerFollowed) {
  AddFivePages();
  tabs->SelectTab(pages[4].get(), false);
  auto removed = pages[4];
  tabs->TabPages().RemoveAt(4);
  EXPECT_EQ(tabs->SelectedTab(), pages[0]);
  QLabel content(QStringLiteral("late"));
  removed->SetContent(content);  // nobody listens any more
  EXPECT_EQ(content.parentWidget(), nullptr);
  tabs->TabPages().Clear();
  EXPECT_EQ(tabs->SelectedTab(), nullptr);
  EXPECT_TRUE(tabs->Headers().empty());
  EXPECT_THROW(tabs->TabPages().Add(nullptr), std::invalid_argument);
}

TEST(TabHeaderTest, IconSizeFollowsTheHeaderHeightWithinLimits) {
  struct Case {
    int height;
    int icon;
  };
  for (const Case& c : {Case{80, 32}, Case{40, 32}, Case{30, 22}, Case{20, 16}, Case{10, 16}}) {
    EXPECT_EQ(TabHeader::IconSize(c.height), c.icon) << c.height;
  }
}

TEST_F(TabControlTest, LooksOfSelectedUnselectedAndDisabledHeaders) {
  tabs->SetItemSize(160, 80);
  AddFivePages();
  pages[3]->SetEnabled(false);
  QPixmap icon(64, 64);
  icon.fill(QColor(0x00, 0xFF, 0x00));
  pages[4]->SetImage(icon);
  tabs->UpdateTabs();
  window.Show();
  const QImage image = testing::Grab(*tabs);
  // Selected (Main): white frame, and the white bar over the lowest 3 units and the page line.
  EXPECT_EQ(PixelAt(image, 80, 0), kWhite);
  EXPECT_EQ(PixelAt(image, 0, 40), kWhite);
  for (int y = 77; y <= 80; ++y) EXPECT_EQ(PixelAt(image, 80, y), kWhite) << y;
  EXPECT_EQ(PixelAt(image, 80, 81), kBlack);
  // Unselected (Mount): red frame; below it the page area's red line.
  EXPECT_EQ(PixelAt(image, 240, 0), kRed);
  EXPECT_EQ(PixelAt(image, 240, 80), kRed);
  EXPECT_EQ(PixelAt(image, 240, 60), kBlack);
  // Disabled (Focuser/Rotator): grey at half opacity over black.
  const QColor dim = image.pixelColor(560, 0);
  EXPECT_NEAR(dim.red(), 0x50, 2);
  EXPECT_NEAR(dim.green(), 0x50, 2);
  // Filter Wheel's icon: 32 x 32 in the middle of the header's height.
  int green = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 640; x < 800; ++x) green += image.pixel(x, y) == 0xFF00FF00 ? 1 : 0;
  }
  EXPECT_EQ(green, 32 * 32);
  // The page area: red line around the black page; the strip beyond the headers shows the background.
  EXPECT_EQ(PixelAt(image, 873, 200), kRed);
  EXPECT_EQ(PixelAt(image, 873, 399), kRed);
  EXPECT_EQ(PixelAt(image, 850, 40), kBlack);
}

}  // namespace
}  // namespace astrovane::forms
