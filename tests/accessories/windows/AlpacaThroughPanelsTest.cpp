/*
 * Runs Alpaca web requests against the focuser/rotator page and the filter-wheel page and checks
 * the serial command that each movement request produces at a simulated device. A request enters
 * the HTTP server, passes to the relay owned by the matching page and leaves on that device's
 * link. Both relays must be polling before the first request, and the movement limits changed here
 * are program-wide, so the test sets them again at its end.
 */
#include <gtest/gtest.h>

#include "accessories/FilterWheelPanel.h"
#include "accessories/FocuserRotatorPanel.h"
#include "tests/accessories/windows/PanelTestSupport.h"
#include "tests/alpaca/devices/DeviceTestSupport.h"

namespace astrovane::testing {
namespace {

using D = CommunicationDevice;

// An Alpaca client moves the focuser, the rotator and the filter wheel: each request reaches the
// simulated device through the relay of the page that shows it.
TEST_F(PanelTest, AlpacaRequestsReachTheDevicesThroughTheirPages) {
  auto& durations = Fundamentals::Durations();
  durations.moveGatePollMs = 10;
  durations.moveGateReleaseMaxMs = 5000;
  auto& focuser = Connect(std::make_unique<sim::FocuserDevice>(true), D::Focuser);
  auto& wheel = Connect(std::make_unique<sim::FilterWheelDevice>(8), D::FilterWheel);
  Fundamentals::SetFocuserSetting("FocuserMaxSteps", "50000");
  Place(new accessories::FocuserRotatorPanel());
  QWidget secondPage;
  auto* wheelPanel = new accessories::FilterWheelPanel();
  wheelPanel->setParent(&secondPage);
  secondPage.show();
  // One received poll from each relay shows that both are past start-up and can take commands.
  ASSERT_TRUE(Until([&] { return focuser.CountReceived(":FI#") >= 1 && wheel.CountReceived(":WP#") >= 1; }));
  {
    AlpacaServerFixture server;
    // The requests block this thread; the UI keeps running in between only through the relays' threads.
    const auto put = [&](const std::string& path, const httplib::Params& form) {
      const Reply r = server.Put("/api/v1/" + path, form);
      EXPECT_EQ(r.status, 200) << path << " " << r.text;
      EXPECT_EQ(r.ErrorNumber(), 0) << path << " " << r.text;
    };
    put("focuser/0/connected", {{"Connected", "true"}, {"ClientID", "1"}});
    put("focuser/0/move", {{"Position", "1000"}, {"ClientID", "1"}});
    EXPECT_EQ(focuser.CountReceived(":FM+001000#"), 1);
    put("rotator/0/connected", {{"Connected", "true"}, {"ClientID", "1"}});
    put("rotator/0/moveabsolute", {{"Position", "90"}, {"ClientID", "1"}});
    // The angle goes out in hundredths of an arcsecond with nine digits: 90 x 360000 = 32400000,
    // and the 45 below gives 16200000.
    EXPECT_EQ(focuser.CountReceived(":RM032400000#"), 1);
    put("rotator/0/sync", {{"Position", "45"}, {"ClientID", "1"}});
    EXPECT_EQ(focuser.CountReceived(":RY016200000#"), 1);
    put("filterwheel/0/connected", {{"Connected", "true"}, {"ClientID", "1"}});
    put("filterwheel/0/position", {{"Position", "3"}, {"ClientID", "1"}});
    EXPECT_EQ(wheel.CountReceived(":WM03#"), 1);
  }
  EXPECT_TRUE(Until([&] { return focuser.As<sim::FocuserDevice>().GetState().position == 1000; }));
  EXPECT_TRUE(Until([&] { return wheelPanel->Relay().CurrentPosition() == 3; }));
  delete wheelPanel;
  // The joined tasks run under a zero limit, and the 120000 below is what later tests find.
  durations.moveGateReleaseMaxMs = 0;
  Fundamentals::JoinBackgroundTasks();
  durations.moveGateReleaseMaxMs = 120000;
}

}  // namespace
}  // namespace astrovane::testing
