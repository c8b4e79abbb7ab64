/*
 * Checks the table of communication counters: which devices get a row, what its cells hold, how
 * averages are rounded and how column widths follow the screen's DPI. Tests change program-wide
 * state, such as client counts, connection flags and channel counters, then run the event loop
 * until the window shows the expected rows, since it picks changes up by itself a little later.
 * The fixture resets the links and client counts before and after each test. One test sends
 * commands to a simulated mount, so its numbers come from real exchanges.
 */
#include <cmath>
#include <limits>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "app/CommunicationStatistics.h"
#include "core/link/Links.h"
#include "tests/app/windows/DialogTestSupport.h"
#include "tests/common/ui/UiTestEnvironment.h"
#include "tests/simulator/DeviceSimulator.h"

namespace astrovane::testing {
namespace {

using app::CommunicationStatistics;

class StatisticsWindowTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    Fundamentals::ResetLinksForTesting();
    for (const char* store : {"", "F", "W"}) SetClients(store, "");
  }
  // The window goes first, so that it is no longer showing a link while that link is taken down.
  // The simulated link is destroyed before the general reset, because its destructor stops and
  // joins the background work.
  void TearDown() override {
    CommunicationStatistics::CloseWindow();
    ProcessPendingEvents();
    link_.reset();
    Fundamentals::ResetLinksForTesting();
    for (const char* store : {"", "F", "W"}) SetClients(store, "");
    DialogTest::TearDown();
  }

  // Client counts live in three stores under the same key: "F" selects the focuser's, "W" the
  // filter wheel's, and any other text the main settings. An empty count clears the entry.
  static void SetClients(const std::string& store, const std::string& count) {
    if (store == "F") {
      Fundamentals::SetFocuserSetting("ASCOMConnections", count);
    } else if (store == "W") {
      Fundamentals::SetFilterWheelSetting("ASCOMConnections", count);
    } else {
      Fundamentals::SetSetting("ASCOMConnections", count);
    }
  }

  // The cells of each row, "text|sub1|...|sub6".
  static std::vector<QString> Rows(CommunicationStatistics& window) {
    std::vector<QString> rows;
    for (const auto& item : window.listViewStatistics->Items()) {
      QString row = item.Text;
      for (const auto& cell : item.SubItems) row += "|" + cell;
      rows.push_back(row);
    }
    return rows;
  }
  // Compares the whole list, so an extra row or a different order fails as well as a wrong cell.
  static bool ShowsRows(CommunicationStatistics& window, const std::vector<QString>& expected) {
    return Rows(window) == expected;
  }

  // Null except in the test that needs a live link.
  std::unique_ptr<SimulatedMountLink> link_;
};

// Halves go to the even neighbour: 12.5 gives 12 but 13.5 gives 14. Anything past the half goes
// up, so 2.51 gives 3.
TEST(StatisticsFormat, TheAverageIsRoundedHalfToEven) {
  const struct {
    double ms;
    const char* shown;
  } cases[] = {{12.5, "12 ms"}, {13.5, "14 ms"}, {0.0, "0 ms"},   {0.49, "0 ms"},
               {2.5, "2 ms"},   {2.51, "3 ms"},  {999.7, "1000 ms"},
               // Not a time any link measures: shown as 0 rather than as an undefined conversion.
               {std::numeric_limits<double>::quiet_NaN(), "0 ms"}, {std::numeric_limits<double>::infinity(), "0 ms"}};
  for (const auto& c : cases) EXPECT_EQ(CommunicationStatistics::FormatAverage(c.ms), c.shown) << c.ms;
}

// With no link and no clients, the label takes the place of the list. The column headers are still
// translated while the list is hidden.
TEST_F(StatisticsWindowTest, NothingActiveShowsTheLabelInBothLanguages) {
  CommunicationStatistics window;
  Show(window);
  ASSERT_TRUE(ProcessEventsUntil([&] { return CommunicationStatistics::LastAppliedLanguage.load() == 0; }));
  EXPECT_FALSE(window.listViewStatistics->isVisible());
  EXPECT_TRUE(window.labelNoActiveDevices->isVisible());
  EXPECT_EQ(window.labelNoActiveDevices->GetText(), "No active devices");
  EXPECT_EQ(window.Text(), "Communication Statistics");

  Fundamentals::LanguageIndex = 1;
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.labelNoActiveDevices->GetText() == "无活动设备"; }));
  EXPECT_EQ(window.Text(), "通讯统计");
  EXPECT_EQ(window.listViewStatistics->Columns()[1].Text, "ASCOM连接");
}

// Shows that a device can earn a row without a working link: the focuser has clients alone, and
// the dome has its connected flag and no clients. Rows come in the order mount, dome, focuser,
// although the focuser's count was set first.
TEST_F(StatisticsWindowTest, RowsForClientsReconnectionAndTheDome) {
  // A focuser without link but with two Alpaca clients; a mount link being reconnected; a dome.
  SetClients("F", "2");
  SetClients("", "3");
  Fundamentals::GetChannel(CommunicationDevice::Mount).Recovering = true;
  Fundamentals::DomeConnected = true;
  CommunicationStatistics window;
  Show(window);
  EXPECT_TRUE(ProcessEventsUntil([&] {
    return ShowsRows(window, {"Mount|3|0|0|0|0|0 ms", "Dome|0|0|0|0|0|0 ms", "Focuser/Rotator|2|0|0|0|0|0 ms"});
  })) << Rows(window).size();
  EXPECT_TRUE(window.listViewStatistics->isVisible());
  EXPECT_FALSE(window.labelNoActiveDevices->isVisible());

  Fundamentals::LanguageIndex = 1;
  EXPECT_TRUE(ProcessEventsUntil([&] {
    return ShowsRows(window, {"赤道/经纬仪|3|0|0|0|0|0 ms", "圆顶|0|0|0|0|0|0 ms", "调焦/旋转器|2|0|0|0|0|0 ms"});
  }));
  EXPECT_EQ(window.Text(), "通讯统计");
  // This is also the cell order in the row texts: after the device come clients, received, receive
  // errors, sent, send errors and average time.
  const char* chinese[] = {"设备", "ASCOM连接", "接收", "接收错误", "发送", "发送错误", "平均时间"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(window.listViewStatistics->Columns()[i].Text, chinese[i]);
  Fundamentals::DomeConnected = false;
}

TEST_F(StatisticsWindowTest, ALiveLinkToTheSimulatorMovesTheCounters) {
  link_ = std::make_unique<SimulatedMountLink>();
  ASSERT_TRUE(link_->Connected());
  sim::DeviceSimulator& sim = link_->Sim();
  CommunicationStatistics window;
  Show(window);
  // A connected mount has a row before any exchange is counted, so the counts below start from
  // zero.
  EXPECT_TRUE(ProcessEventsUntil([&] { return ShowsRows(window, {"Mount|0|0|0|0|0|0 ms"}); }));

  // Three exchanges, each reply held back 30 ms by the device.
  sim::Fault slow;
  slow.kind = sim::FaultKind::Delay;
  slow.pauseMs = 30;
  // The fault wears off after three replies, which matches the three commands sent below.
  slow.times = 3;
  sim.AddFault(slow);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Fundamentals::SendCommandAndReceive(CommunicationDevice::Mount, ":ST1#", 1), "1");
  const double average = Fundamentals::GetChannel(CommunicationDevice::Mount).GetAverageLatency();
  EXPECT_GE(average, 30.0);
  // The measured average varies from run to run, so the expected cell is built from the channel's
  // own figure instead of a fixed text. Three exchanges give 3 received and 3 sent, with no
  // errors.
  const QString expected = "Mount|0|3|0|3|0|" + CommunicationStatistics::FormatAverage(average);
  EXPECT_TRUE(ProcessEventsUntil([&] { return ShowsRows(window, {expected}); })) << Rows(window).front().toStdString();

  // A reply that never comes: one more exchange, counted as a receive error.
  sim::Fault silent;
  silent.kind = sim::FaultKind::Silence;
  sim.AddFault(silent);
  // The short limit goes into the shared durations and onto the channel that is already connected,
  // so the unanswered command gives up after about 200 ms.
  Fundamentals::LinkDurations().socketTimeoutMs = 200;
  {
    auto& channel = Fundamentals::GetChannel(CommunicationDevice::Mount);
    // The channel is changed under its lock, and the block releases the lock before the next
    // command is sent.
    std::lock_guard lock(channel.SyncRoot);
    channel.SetSocketTimeouts(200);
  }
  Fundamentals::SendCommandAndReceive(CommunicationDevice::Mount, ":ST0#", 1);
  EXPECT_TRUE(ProcessEventsUntil([&] {
    const auto rows = Rows(window);
    // The unanswered exchange raises received to 4 as well as receive errors to 1. The comparison
    // stops before the average, which the timeout has changed.
    return rows.size() == 1 && rows[0].startsWith("Mount|0|4|1|4|0|");
  })) << Rows(window).front().toStdString();
  // The silent exchange used ":ST0#", so a count above 3 here would mean that an earlier command
  // had been repeated.
  EXPECT_EQ(sim.CountReceived(":ST1#"), 3);
}

TEST_F(StatisticsWindowTest, SizesFollowTheScreenDpi) {
  QScreen* right = nullptr;
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == "Right") right = screen;
  ASSERT_NE(right, nullptr) << "the test screens are missing";
  CommunicationStatistics window;
  Show(window);
  const auto widths = [&] {
    std::vector<int> out;
    for (const auto& column : window.listViewStatistics->Columns()) out.push_back(column.Width);
    return out;
  };
  // The second list is the first times 1.5, for example 140 × 1.5 = 210 and 70 × 1.5 = 105.
  const std::vector<int> at96 = {140, 150, 70, 110, 80, 120, 110};
  const std::vector<int> at144 = {210, 225, 105, 165, 120, 180, 165};
  EXPECT_EQ(widths(), at96);
  EXPECT_EQ(window.MinimumSize().Width, 790);
  EXPECT_EQ(window.MinimumSize().Height, 152);

  // The columns as drawn, in device-independent units.
  const auto drawn = [&] {
    // Reads the header cells' real widths, which can differ from the Width values of the columns:
    // the two use different units on a scaled screen.
    std::vector<int> out;
    for (QWidget* cell : window.listViewStatistics->HeaderStrip()->findChildren<QWidget*>(
             QStringLiteral("columnHeader"), Qt::FindDirectChildrenOnly)) {
      out.push_back(cell->width());
    }
    return out;
  };
  EXPECT_EQ(drawn(), at96);

  // The window moves to the screen at scale 1.5 (144 DPI) and back. The widths are device pixels there;
  // Qt scales its units itself, so the columns keep their design widths in units and the minimum size
  // its design size: scaled once, the seven columns (780) fit the 810-unit list.
  window.HostWindow()->windowHandle()->setScreen(right);
  ASSERT_TRUE(ProcessEventsUntil([&] { return widths() == at144; }));
  EXPECT_EQ(drawn(), at96);
  EXPECT_EQ(window.MinimumSize().Width, 790);
  EXPECT_EQ(window.MinimumSize().Height, 152);
  EXPECT_EQ(window.HostWindow()->minimumWidth(), 790);
  EXPECT_EQ(window.HostWindow()->width(), 834);
  // Going back must restore the exact starting widths, so no rounding or repeated scaling may
  // build up between moves.
  window.HostWindow()->windowHandle()->setScreen(QGuiApplication::primaryScreen());
  ASSERT_TRUE(ProcessEventsUntil([&] { return widths() == at96; }));
  EXPECT_EQ(drawn(), at96);
  EXPECT_EQ(window.MinimumSize().Width, 790);
}

TEST_F(StatisticsWindowTest, OneWindowAtATimeThatRemembersItsPlace) {
  SavePlace<CommunicationStatistics>({"40", "60"});
  QPointer<CommunicationStatistics> first = CommunicationStatistics::ShowOrActivate();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first->HostWindow()));
  EXPECT_TRUE(CommunicationStatistics::IsWindowOpen());
  EXPECT_EQ(CommunicationStatistics::ShowOrActivate(), first.data());
  EXPECT_EQ(first->Location().X, 40);
  first->HostWindow()->move(70, 90);
  ProcessPendingEvents();
  CommunicationStatistics::CloseWindow();
  // The window counts as closed at once, while the object itself is freed later by the event loop.
  EXPECT_FALSE(CommunicationStatistics::IsWindowOpen());
  EXPECT_EQ(SavedPlace<CommunicationStatistics>(), Place("70", "90"));
  EXPECT_TRUE(ProcessEventsUntil([&] { return first.isNull(); }));  // freed once closed

  // Opens a new object, which must read the place stored by the first one.
  QPointer<CommunicationStatistics> second = CommunicationStatistics::ShowOrActivate();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(second->HostWindow()));
  EXPECT_EQ(PlaceOf(*second), std::pair(70, 90));
}

}  // namespace
}  // namespace astrovane::testing
