// The windowed program run whole, with a simulated mount, through two ways a window used to be freed
// while its own click was still being handled: a restart and a lost link, each while a message box
// of that window is open.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "app/DevicePages.h"
#include "app/MasterForm.h"
#include "app/ShowHint.h"
#include "alpaca/server/AlpacaHost.h"
#include "app/WindowedProgram.h"
#include "core/BackgroundTasks.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/host/AlpacaHostControl.h"
#include "core/link/CommunicationChannel.h"
#include "core/link/LinkState.h"
#include "core/link/Links.h"
#include "core/relay/MountDomeRelay.h"
#include "forms/Button.h"
#include "forms/DesignerLayout.h"
#include "forms/FormHostWindow.h"
#include "forms/Label.h"
#include "forms/MaskedTextBox.h"
#include "platform/Clock.h"
#include "tests/common/FreePort.h"
#include "tests/common/LinkTestSetup.h"
#include "tests/common/ui/UiTestEnvironment.h"
#include "tests/simulator/DeviceSimulator.h"
#include "tests/simulator/MountDevice.h"

namespace astrovane::app {
namespace {

// The visible form named name (the designer name), if any.
forms::Form* Shown(const char* name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    for (auto* form : top->findChildren<forms::Form*>(QString::fromUtf8(name)))
      if (!form->IsClosed()) return form;
  }
  return nullptr;
}

forms::Button& ButtonOf(QWidget& form, const char* name) { return forms::FindControl<forms::Button>(form, name); }

// Clicks later, from the loop: a click whose handler runs a message box must not block the script.
void ClickLater(QWidget& form, const char* name) {
  QPointer<forms::Button> button(&ButtonOf(form, name));
  QTimer::singleShot(0, [button] {
    if (button) QTest::mouseClick(button.data(), Qt::LeftButton);
  });
}

// Whether the Alpaca server on port answers a request.
bool AlpacaAnswers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET /management/apiversions HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char reply[64] = {};
      ok = ::recv(fd, reply, sizeof reply - 1, MSG_WAITALL) > 12 && std::string(reply).rfind("HTTP/1.1 200", 0) == 0;
    }
  }
  ::close(fd);
  return ok;
}

// The whole windowed program on its own loop; the test acts through a script of steps run by a timer,
// which keeps running in the nested loop of a message box. Each step waits for its condition, acts and
// hands on to the next. The program's steady clock stands still unless a step moves it.
class WindowLifeTest : public ::testing::Test {
 protected:
  using Step = std::function<bool()>;

  void SetUp() override {
    testing::PrepareLinks();
    Fundamentals::SetSerialPortSourceForTesting([] { return std::vector<Fundamentals::SystemSerialPort>{}; });
    Fundamentals::LanguageIndex = 0;
    Fundamentals::RestartRequested = false;
    testing::ClearLinkSettings();
    platform::SetSteadyMillisecondsSourceForTesting([this] { return clockMs_.load(); });
    mountPort_ = mount_.StartTcp();
    using Fundamentals::SetCommunicationSetting;
    const auto device = CommunicationDevice::Mount;
    SetCommunicationSetting(device, "Type", "1");
    SetCommunicationSetting(device, "EthernetPreset", "2");
    SetCommunicationSetting(device, "IPSegment1", "127");
    SetCommunicationSetting(device, "IPSegment2", "0");
    SetCommunicationSetting(device, "IPSegment3", "0");
    SetCommunicationSetting(device, "IPSegment4", "1");
    SetCommunicationSetting(device, "Socket", std::to_string(mountPort_));
    Fundamentals::SetAlpacaHostRunner(
        [](const std::vector<std::string>& arguments, std::optional<int> port, std::stop_token stop) {
          alpaca::Program::Run(arguments, port, stop, alpaca::AlpacaHostSetup{});
        });
    alpacaPort_ = testing::FreeTcpPort();
    ::setenv("VELSANT_ALPACA_PORT", std::to_string(alpacaPort_).c_str(), 1);
  }

  void TearDown() override {
    platform::SetSteadyMillisecondsSourceForTesting(nullptr);
    ::unsetenv("VELSANT_ALPACA_PORT");
    Fundamentals::StopLinkBackgroundWork();
    Fundamentals::JoinBackgroundTasks();
    Fundamentals::ResetLinksForTesting();
    testing::ProcessPendingEvents();
  }

  void MoveClock(std::int64_t ms) { clockMs_ += ms; }

  // Runs the program until the script has ended (or stopped on a failed step), then stops it.
  void RunProgram(std::vector<Step> steps) {
    std::stop_source stop;
    std::size_t next = 0;
    QTimer script;
    script.setInterval(5);
    QObject::connect(&script, &QTimer::timeout, [&] {
      if (next < steps.size() && steps[next]()) ++next;
      if (next == steps.size() && !stopped_) {
        stopped_ = true;
        stop.request_stop();
      }
    });
    // A cap against hanging only: a step that never comes fails the test through its own expectation.
    QTimer cap;
    cap.setSingleShot(true);
    QObject::connect(&cap, &QTimer::timeout, [&] {
      ADD_FAILURE() << "the script hung at step " << next;
      next = steps.size();
    });
    script.start();
    cap.start(120000);
    RunWindowedProgram({}, stop.get_token());
    EXPECT_EQ(next, steps.size()) << "the program ended before the script";
  }

  // The first steps of both paths: the program is up with the mount, and its Mount tab is shown.
  std::vector<Step> OpenMountTab() {
    return {
        [this] {
          auto* window = dynamic_cast<MasterForm*>(forms::Form::MainForm());
          if (!window || !window->HostWindow() || !window->HostWindow()->isVisible()) return false;
          if (!window->Page(MainPage::Mount).Enabled()) return false;
          firstWindow_ = window;
          window->Tabs().SelectTab(&window->Page(MainPage::Mount), true);
          return true;
        },
        [] { return DevicePages::Panel(MainPage::Mount) != nullptr; },
    };
  }

  sim::DeviceSimulator mount_{std::make_unique<sim::MountDevice>(18)};
  int mountPort_ = 0;
  int alpacaPort_ = 0;
  std::atomic<std::int64_t> clockMs_{1000000};
  QPointer<MasterForm> firstWindow_;
  bool stopped_ = false;
};

TEST_F(WindowLifeTest, AModeSwitchWhoseBoxIsLeftOpenRestartsIntoANewMainWindow) {
  QPointer<forms::Form> settings;
  QPointer<forms::Form> box;
  bool secondWindow = false;
  std::vector<Step> steps = OpenMountTab();
  steps.insert(steps.end(), {
      [&] {
        ClickLater(*DevicePages::Panel(MainPage::Mount), "buttonMountSettings");
        return true;
      },
      [&] {
        settings = Shown("MountSettings");
        if (!settings) return false;
        EXPECT_EQ(ButtonOf(*settings, "buttonSwitchMode").GetText(), "Switch to AA Mode");
        ClickLater(*settings, "buttonSwitchMode");
        return true;
      },
      // The box counts down on the program's clock; it is left alone.
      [&] {
        box = Shown("ShowHint");
        return box && ButtonOf(*box, "buttonMiddleOK").GetText() == "OK (3)";
      },
      [&] {
        EXPECT_GT(mount_.CountReceived(":SOM#"), 0);
        // The restart is due now, the box's countdown has not run out yet.
        MoveClock(3000);
        return true;
      },
      [&] { return firstWindow_.isNull() || firstWindow_->IsClosed(); },
      [&] {
        EXPECT_TRUE(box && !box->IsClosed()) << "the box outlives the main window";
        MoveClock(1);  // now it closes itself, and the switch's click goes on
        return true;
      },
      [&] {
        auto* window = dynamic_cast<MasterForm*>(forms::Form::MainForm());
        if (!window || window == firstWindow_.data() || !window->HostWindow() || !window->HostWindow()->isVisible())
          return false;
        secondWindow = true;
        return Fundamentals::GetChannel(CommunicationDevice::Mount).Identified.load() &&
               window->Page(MainPage::Mount).Enabled();
      },
      [&] {
        EXPECT_TRUE(Fundamentals::IsAlpacaHostRunning());
        EXPECT_EQ(Fundamentals::GetAlpacaPort(), alpacaPort_);
        EXPECT_TRUE(AlpacaAnswers(alpacaPort_));
        EXPECT_EQ(Shown("MountSettings"), nullptr);
        return true;
      },
  });
  RunProgram(std::move(steps));
  EXPECT_TRUE(secondWindow);
}

TEST_F(WindowLifeTest, ALinkLostUnderTheParkWindowsBoxLeavesTheProgramRunning) {
  QPointer<forms::Form> park;
  QPointer<forms::Form> box;
  Fundamentals::SetSetting("MountParked", "0");
  std::vector<Step> steps = OpenMountTab();
  steps.insert(steps.end(), {
      [&] {
        ClickLater(*DevicePages::Panel(MainPage::Mount), "buttonPark");
        return true;
      },
      [&] {
        park = Shown("MountPark");
        if (!park) return false;
        forms::FindControl<forms::MaskedTextBox>(*park, "maskedTextBoxCountdown").SetText(QStringLiteral("00h75m00s"));
        ClickLater(*park, "buttonConfirm");
        return true;
      },
      [&] {
        box = Shown("ShowHint");
        return box && forms::FindControl<forms::Label>(*box, "Hint").GetText() == "Invalid countdown time!";
      },
      [&] {
        mount_.UnplugTcp();
        return true;
      },
      // The loss is declared once its grace has passed on the program's clock: the Mount page goes.
      [&] {
        MoveClock(250);
        return DevicePages::Panel(MainPage::Mount) == nullptr && (park.isNull() || park->IsClosed());
      },
      [&] {
        EXPECT_TRUE(box && !box->IsClosed());
        QTest::mouseClick(&ButtonOf(*box, "buttonMiddleOK"), Qt::LeftButton);
        return true;
      },
      [&] { return Shown("ShowHint") == nullptr; },
      [&] {
        mount_.StartTcp(mountPort_);
        return true;
      },
      [&] {
        MoveClock(250);
        auto* window = dynamic_cast<MasterForm*>(forms::Form::MainForm());
        return window && Fundamentals::MountConnected.load() &&
               Fundamentals::GetChannel(CommunicationDevice::Mount).Identified.load() &&
               window->Page(MainPage::Mount).Enabled();
      },
      [&] {
        auto* window = dynamic_cast<MasterForm*>(forms::Form::MainForm());
        window->Tabs().SelectTab(&window->Page(MainPage::Main), true);
        window->Tabs().SelectTab(&window->Page(MainPage::Mount), true);
        return true;
      },
      [&] { return DevicePages::Panel(MainPage::Mount) != nullptr; },
      [&] {
        EXPECT_TRUE(Fundamentals::IsAlpacaHostRunning());
        EXPECT_TRUE(AlpacaAnswers(alpacaPort_));
        return true;
      },
  });
  RunProgram(std::move(steps));
}


// The same with the Mount tab itself: its panel is withdrawn while its own Sync to Target confirmation
// is open, and the confirmation answered OK afterwards syncs nothing, not even once the mount is back.
TEST_F(WindowLifeTest, ASyncConfirmedAfterTheMountTabWentSendsNothing) {
  QPointer<forms::Form> box;
  Fundamentals::SetSetting("MountTargetRightAscension", "83.633");
  Fundamentals::SetSetting("MountTargetDeclination", "-5.391");
  std::vector<Step> steps = OpenMountTab();
  steps.insert(steps.end(), {
      [&] {
        ClickLater(*DevicePages::Panel(MainPage::Mount), "buttonMountSync");
        return true;
      },
      [&] {
        box = Shown("ShowHint");
        return box && forms::FindControl<forms::Label>(*box, "Hint").GetText().startsWith("Confirm synchronize");
      },
      [&] {
        mount_.UnplugTcp();
        return true;
      },
      [&] {
        MoveClock(250);
        return DevicePages::Panel(MainPage::Mount) == nullptr;
      },
      [&] {
        EXPECT_TRUE(box && !box->IsClosed());
        QTest::mouseClick(&ButtonOf(*box, "buttonOK"), Qt::LeftButton);
        return true;
      },
      [&] { return Shown("ShowHint") == nullptr; },
      [&] {
        mount_.ClearReceived();
        mount_.StartTcp(mountPort_);
        return true;
      },
      // Back, and polled at least twice since: a queued sync would have gone out by now.
      [&] {
        MoveClock(250);
        return Fundamentals::MountConnected.load() && mount_.CountReceived(":GLS#") >= 2;
      },
      [&] {
        EXPECT_EQ(mount_.CountReceived(":CM#"), 0);
        EXPECT_EQ(mount_.CountReceived(":SRA030107880#"), 0);
        return true;
      },
  });
  RunProgram(std::move(steps));
}

}  // namespace
}  // namespace astrovane::app
