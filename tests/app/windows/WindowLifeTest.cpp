// The windowed program run whole, with a simulated mount, through the ways a window used to be freed
// while its own click was still being handled (a restart and a lost link, each while a message box of
// that window is open), and through a stop or a restart that finds a box, question or dialog open.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "alpaca/server/AlpacaHost.h"
#include "app/DevicePages.h"
#include "app/MainPanel.h"
#include "app/MasterForm.h"
#include "app/ShowHint.h"
#include "app/WindowTexts.h"
#include "app/WindowedProgram.h"
#include "core/BackgroundTasks.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/host/AlpacaHostControl.h"
#include "core/link/CommunicationChannel.h"
#include "core/link/LinkState.h"
#include "core/link/Links.h"
#include "core/relay/MountAstronomy.h"
#include "core/relay/MountDomeRelay.h"
#include "forms/Button.h"
#include "forms/ComboBox.h"
#include "forms/DesignerLayout.h"
#include "forms/FormHostWindow.h"
#include "forms/Label.h"
#include "forms/MaskedTextBox.h"
#include "forms/RadioButton.h"
#include "forms/WindowLife.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "tests/common/FreePort.h"
#include "tests/common/LinkTestSetup.h"
#include "tests/common/TempEnvironment.h"
#include "tests/common/ui/UiTestEnvironment.h"
#include "tests/simulator/DeviceSimulator.h"
#include "tests/simulator/DomeDevice.h"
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

// A sync target as the relay records one it has sent to the mount.
void StoreSentTarget(const std::string& rightAscension, const std::string& declination) {
  Fundamentals::SetSetting("MountTargetRightAscension", rightAscension);
  Fundamentals::SetSetting("MountTargetDeclination", declination);
  SharedMountStatus().TargetRightAscensionSet = true;
  SharedMountStatus().TargetDeclinationSet = true;
}

// The open message box whose text starts with text, if any.
forms::Form* BoxSaying(const QString& text) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    for (auto* form : top->findChildren<forms::Form*>(QStringLiteral("ShowHint")))
      if (!form->IsClosed() && forms::FindControl<forms::Label>(*form, "Hint").GetText().startsWith(text)) return form;
  }
  return nullptr;
}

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
// Opens Mount Settings from the Mount tab and presses one of its buttons; settings, when given, keeps
// the window, and check looks at it before the press.
std::vector<std::function<bool()>> PressInMountSettings(const char* button, QPointer<forms::Form>* settings = nullptr,
                                                        std::function<void(forms::Form&)> check = {}) {
  return {
      [] {
        ClickLater(*DevicePages::Panel(MainPage::Mount), "buttonMountSettings");
        return true;
      },
      [button, settings, check] {
        forms::Form* window = Shown("MountSettings");
        if (!window) return false;
        if (settings) *settings = window;
        if (check) check(*window);
        ClickLater(*window, button);
        return true;
      },
  };
}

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
    // The program's stop is one way; the next test connects again.
    Fundamentals::ResumeConnectingForTesting();
    testing::ProcessPendingEvents();
  }

  void MoveClock(std::int64_t ms) { clockMs_ += ms; }

  // Runs the program until the script has ended (or stopped on a failed step), then stops it.
  void RunProgram(std::vector<Step> steps) {
    std::stop_source stop;
    std::size_t next = 0;
    QTimer cap;
    QTimer script;
    script.setInterval(5);
    QObject::connect(&script, &QTimer::timeout, [&] {
      if (next < steps.size() && steps[next]()) ++next;
      if (next == steps.size() && !stopped_) {
        stopped_ = true;
        cap.start(120000);
        stop.request_stop();
        // A second request during the stop changes nothing.
        stop.request_stop();
      }
    });
    // A cap against hanging only: a step that never comes fails the test through its own expectation.
    cap.setSingleShot(true);
    QObject::connect(&cap, &QTimer::timeout, [&] {
      if (stopped_) {
        ADD_FAILURE() << "the program did not end after the stop";
        // Whatever still waits for an answer is closed, so the run can return.
        QApplication::closeAllWindows();
        cap.start(5000);
        return;
      }
      ADD_FAILURE() << "the script hung at step " << next;
      next = steps.size();
      cap.start(120000);
    });
    script.start();
    cap.start(120000);
    RunWindowedProgram({}, stop.get_token());
    EXPECT_EQ(next, steps.size()) << "the program ended before the script";
  }

  // The first steps of both paths: the program is up with the mount, and its Mount tab is shown.
  // The restart's main window is shown (noted in seen), with the mount identified again and its page given.
  Step NewMainWindowWithTheMount(bool& seen) {
    return [this, &seen] {
      auto* window = dynamic_cast<MasterForm*>(forms::Form::MainForm());
      if (!window || window == firstWindow_.data() || !window->HostWindow() || !window->HostWindow()->isVisible())
        return false;
      seen = true;
      return Fundamentals::GetChannel(CommunicationDevice::Mount).Identified.load() &&
             window->Page(MainPage::Mount).Enabled();
    };
  }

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

TEST_F(WindowLifeTest, AModeSwitchWhoseBoxIsLeftOpenRestartsIntoANewMainWindowAtOnce) {
  QPointer<forms::Form> settings;
  QPointer<forms::Form> box;
  bool secondWindow = false;
  std::vector<Step> steps = OpenMountTab();
  for (Step& step : PressInMountSettings("buttonSwitchMode", &settings, [](forms::Form& window) {
         EXPECT_EQ(ButtonOf(window, "buttonSwitchMode").GetText(), "Switch to AA Mode");
       }))
    steps.push_back(std::move(step));
  steps.insert(steps.end(), {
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
      // The box ends with the window it belongs to; the clock stands still, so it did not count out.
      [&] {
        EXPECT_TRUE(box.isNull() || box->IsClosed()) << "the box outlives the main window";
        return true;
      },
      NewMainWindowWithTheMount(secondWindow),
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

// The Reset question is modal to the main window only, so the mode switch can be pressed under it; the
// restart that follows ends both boxes unanswered: the new main window comes at once and nothing is reset.
TEST_F(WindowLifeTest, AModeSwitchUnderTheResetQuestionRestartsAtOnceAndResetsNothing) {
  QPointer<forms::Form> settings;
  QPointer<forms::Form> reset;
  QPointer<forms::Form> info;
  bool secondWindow = false;
  int polls = 0;
  std::vector<Step> steps = OpenMountTab();
  for (Step& step : PressInMountSettings("buttonResetAll", &settings)) steps.push_back(std::move(step));
  steps.insert(steps.end(), {
      [&] {
        reset = BoxSaying(QStringLiteral("Confirm reset all settings to default?"));
        if (!reset) return false;
        EXPECT_EQ(reset->Text(), "Confirm Reset");
        ClickLater(*settings, "buttonSwitchMode");
        return true;
      },
      [&] {
        info = BoxSaying(QStringLiteral("Velsant Astrovane will restart"));
        return info && ButtonOf(*info, "buttonMiddleOK").GetText() == "OK (3)";
      },
      [&] {
        EXPECT_EQ(mount_.CountReceived(":SOM#"), 1);
        EXPECT_TRUE(reset && !reset->IsClosed());
        MoveClock(3000);  // the restart is due; the info box has not counted out yet
        return true;
      },
      [&] { return firstWindow_.isNull() || firstWindow_->IsClosed(); },
      [&] {
        EXPECT_TRUE(reset.isNull() || reset->IsClosed()) << "the question outlives the main window";
        EXPECT_TRUE(info.isNull() || info->IsClosed()) << "the info box outlives the main window";
        return true;
      },
      NewMainWindowWithTheMount(secondWindow),
      // Polled twice since: a queued reset would have gone out by now.
      [&] {
        polls = mount_.CountReceived(":GLS#");
        return true;
      },
      [&] {
        MoveClock(250);
        return mount_.CountReceived(":GLS#") >= polls + 2;
      },
      [&] {
        EXPECT_EQ(mount_.CountReceived(":RAS#"), 0);
        EXPECT_EQ(BoxSaying(QString()), nullptr);
        EXPECT_TRUE(AlpacaAnswers(alpacaPort_));
        return true;
      },
  });
  RunProgram(std::move(steps));
  EXPECT_TRUE(secondWindow);
  EXPECT_EQ(mount_.CountReceived(":RAS#"), 0);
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
  StoreSentTarget("83.633", "-5.391");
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

// A stop (SIGTERM, SIGINT) that finds a box, question or dialog open: the box ends unanswered, what it
// asks about is not done, and the program ends as with no box: links closed, server stopped.
class StopWithABoxOpen;

struct StopCase {
  const char* name;
  // Steps that leave the box open; the stop comes right after the last one.
  std::vector<std::function<bool()>> (*open)(StopWithABoxOpen&);
  // No command that starts with one of these reaches the mount.
  std::vector<std::string> unsent;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopWithABoxOpen : public WindowLifeTest, public ::testing::WithParamInterface<StopCase> {
 public:
  std::vector<Step> MountTab() { return OpenMountTab(); }

  MainPanel& Main() { return *dynamic_cast<MasterForm*>(forms::Form::MainForm())->GetMainPanel(); }

  // The mount's target where the Sun is now, so a sync to it is one the relay asks about.
  static void TargetTheSun() {
    Fundamentals::AstronomyState state;
    Fundamentals::UpdateLocalSiderealTime(state);
    double ra = 0.0, dec = 0.0;
    Fundamentals::GetSolarSystemBodyPosition(state, Fundamentals::BodySun, ra, dec);
    StoreSentTarget(num::FormatDouble(ra), num::FormatDouble(dec));
  }

  QPointer<forms::Form> dialog;
};

std::vector<std::function<bool()>> OpenParkError(StopWithABoxOpen& t) {
  Fundamentals::SetSetting("MountParked", "0");
  auto steps = t.MountTab();
  steps.insert(steps.end(), {
      [] {
        ClickLater(*DevicePages::Panel(MainPage::Mount), "buttonPark");
        return true;
      },
      [] {
        forms::Form* park = Shown("MountPark");
        if (!park) return false;
        forms::FindControl<forms::MaskedTextBox>(*park, "maskedTextBoxCountdown").SetText(QStringLiteral("00h75m00s"));
        ClickLater(*park, "buttonConfirm");
        return true;
      },
      [] { return BoxSaying(QStringLiteral("Invalid countdown time!")) != nullptr; },
  });
  return steps;
}

std::vector<std::function<bool()>> OpenSyncQuestion(StopWithABoxOpen& t) {
  StoreSentTarget("83.633", "-5.391");
  auto steps = t.MountTab();
  steps.insert(steps.end(), {
      [] {
        ClickLater(*DevicePages::Panel(MainPage::Mount), "buttonMountSync");
        return true;
      },
      [] { return BoxSaying(QStringLiteral("Confirm synchronize")) != nullptr; },
  });
  return steps;
}

std::vector<std::function<bool()>> OpenModeSwitchCountdown(StopWithABoxOpen& t) {
  auto steps = t.MountTab();
  for (auto& step : PressInMountSettings("buttonSwitchMode")) steps.push_back(std::move(step));
  steps.insert(steps.end(), {
      // Counting down on a clock that stands still: only the stop can end it.
      [] {
        forms::Form* box = BoxSaying(QStringLiteral("Velsant Astrovane will restart"));
        return box && ButtonOf(*box, "buttonMiddleOK").GetText() == "OK (3)";
      },
  });
  return steps;
}

// The dome's connection dialog, modal to the main window, alone or with its own error box on top.
std::vector<std::function<bool()>> OpenDomeDialog(StopWithABoxOpen& t, bool withBox) {
  std::vector<std::function<bool()>> steps{
      [] { return forms::Form::MainForm() && forms::Form::MainForm()->HostWindow()->isVisible(); },
      [&t] {
        ClickLater(t.Main(), "buttonDomePortSettings");
        return true;
      },
      [&t] {
        t.dialog = Shown("PortSettings");
        return !t.dialog.isNull();
      },
  };
  if (withBox) {
    steps.insert(steps.end(), {
        [&t] {
          forms::FindControl<forms::RadioButton>(*t.dialog, "radioButtonNET").SetChecked(true);
          forms::FindControl<forms::ComboBox>(*t.dialog, "comboBoxNET").SetSelectedIndex(2);
          const char* names[4] = {"maskedTextBoxIP1", "maskedTextBoxIP2", "maskedTextBoxIP3", "maskedTextBoxIP4"};
          const char* segments[4] = {"999", "000", "000", "001"};
          for (int i = 0; i < 4; ++i) forms::FindControl<forms::MaskedTextBox>(*t.dialog, names[i]).SetText(segments[i]);
          forms::FindControl<forms::MaskedTextBox>(*t.dialog, "maskedTextBoxSocket").SetText("08898");
          ClickLater(*t.dialog, "buttonPortOK");
          return true;
        },
        [] { return BoxSaying(QString::fromStdString(texts::AddressOutOfRange(0))) != nullptr; },
    });
  }
  return steps;
}
std::vector<std::function<bool()>> OpenDomeDialogAlone(StopWithABoxOpen& t) { return OpenDomeDialog(t, false); }
std::vector<std::function<bool()>> OpenDomeDialogBox(StopWithABoxOpen& t) { return OpenDomeDialog(t, true); }

// The relay thread asks before it syncs to a place near the Sun; the Mount tab's own confirmation is
// answered OK first.
std::vector<std::function<bool()>> OpenSunWarning(StopWithABoxOpen& t) {
  auto steps = t.MountTab();
  steps.insert(steps.end(), {
      [] {
        StopWithABoxOpen::TargetTheSun();
        ClickLater(*DevicePages::Panel(MainPage::Mount), "buttonMountSync");
        return true;
      },
      [] {
        forms::Form* confirm = BoxSaying(QStringLiteral("Confirm synchronize"));
        if (!confirm) return false;
        QTest::mouseClick(&ButtonOf(*confirm, "buttonOK"), Qt::LeftButton);
        return true;
      },
      [] {
        forms::Form* warning = BoxSaying(QStringLiteral("WARNING! Looking at the Sun"));
        return warning && warning->Text() == "WARNING!";
      },
  });
  return steps;
}

// Closing the main window while an Alpaca client is connected asks first; the stop comes meanwhile.
std::vector<std::function<bool()>> OpenQuitQuestion(StopWithABoxOpen&) {
  return {
      [] { return forms::Form::MainForm() && forms::Form::MainForm()->HostWindow()->isVisible(); },
      [] {
        Fundamentals::SetSetting("ASCOMConnections", "1");
        QTimer::singleShot(0, [] {
          if (forms::Form* main = forms::Form::MainForm()) main->HostWindow()->close();
        });
        return true;
      },
      [] { return BoxSaying(QStringLiteral("Quit this application")) != nullptr; },
  };
}

TEST_P(StopWithABoxOpen, EndsTheBoxUnansweredAndStopsTheProgram) {
  const StopCase& c = GetParam();
  RunProgram(c.open(*this));
  // RunProgram has returned: the program's run ended with the box open.
  EXPECT_EQ(BoxSaying(QString()), nullptr) << "a box is still open";
  EXPECT_TRUE(dialog.isNull() || dialog->IsClosed());
  for (const std::string& command : mount_.ReceivedCommands())
    for (const std::string& prefix : c.unsent) EXPECT_NE(command.rfind(prefix, 0), 0u) << command << " reached the mount";
  // Links closed (the connected flags themselves are cleared before a next window only).
  EXPECT_FALSE(Fundamentals::GetChannel(CommunicationDevice::Mount).Identified.load());
  EXPECT_FALSE(Fundamentals::IsConnected(CommunicationDevice::Dome)) << "the dialog connected the dome";
  EXPECT_EQ(Fundamentals::GetSetting("AstrovaneReady"), "0");
  EXPECT_FALSE(Fundamentals::IsAlpacaHostRunning());
  EXPECT_FALSE(AlpacaAnswers(alpacaPort_));
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, StopWithABoxOpen,
    ::testing::Values(StopCase{"ParkErrorBox", OpenParkError, {":MP"}},
                      StopCase{"SyncQuestion", OpenSyncQuestion, {":CM#", ":SRA", ":Sd"}},
                      StopCase{"ModeSwitchCountdownBox", OpenModeSwitchCountdown, {":RAS#"}},
                      StopCase{"DomeConnectionDialog", OpenDomeDialogAlone, {}},
                      StopCase{"DomeConnectionDialogErrorBox", OpenDomeDialogBox, {}},
                      StopCase{"RelaySunWarning", OpenSunWarning, {":CM#", ":MS"}},
                      StopCase{"QuitQuestion", OpenQuitQuestion, {}}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A stop during the start-up connection, before any main window: the mount saved at the fixture's
// address is silent, and a dome waits on a listed port for the search that follows.
class StopDuringStartUp : public WindowLifeTest {
 protected:
  void SetUp() override {
    WindowLifeTest::SetUp();
    // Far beyond the caps below: only the stop can end a wait in time.
    auto& d = Fundamentals::LinkDurations();
    d.serialConnectingTimeoutMs = 600000;
    d.socketFirstAttemptTimeoutMs = 600000;
    d.socketTimeoutMs = 600000;
    dome_.UsePtyLinksIn(testing::MakeTempFolder("pty").string());
    dome_.StartPty();
  }
  void TearDown() override {
    // The list must not outlive the simulators it names.
    Fundamentals::SetSerialPortSourceForTesting([] { return std::vector<Fundamentals::SystemSerialPort>{}; });
    WindowLifeTest::TearDown();
    // The stop's work for the UI thread, posted while no loop ran, has run only now and holds boxes
    // shut; no main window came to lift that, and the next test's boxes must open.
    forms::AllowNestedLoops();
  }
  // The system's serial ports: those of the given simulators, in this order.
  static void ListPorts(std::vector<sim::DeviceSimulator*> devices) {
    Fundamentals::SetSerialPortSourceForTesting([devices] {
      std::vector<Fundamentals::SystemSerialPort> ports;
      for (auto* device : devices)
        if (device->PtyActive()) ports.push_back({device->PtyPath(), false});
      return ports;
    });
  }

  sim::DeviceSimulator dome_{std::make_unique<sim::DomeDevice>(5)};
};

// What the signal watcher does: the stop comes from another thread while the main thread waits for
// the silent mount's reply.
TEST_F(StopDuringStartUp, ASilentMountsWaitEndsAtOnceAndNothingFollows) {
  sim::Fault silent;
  silent.kind = sim::FaultKind::Silence;
  silent.times = -1;
  mount_.AddFault(silent);
  ListPorts({&dome_});
  std::stop_source stop;
  std::atomic<bool> returned{false};
  bool unblocked = false;
  std::thread watcher([&] {
    const bool begun = mount_.WaitForReceivedCount(1, 120000);
    stop.request_stop();
    if (!begun) return;
    // A cap against hanging only: a program that goes on waiting is let go by silencing its devices.
    const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!returned.load() && std::chrono::steady_clock::now() < cap)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!returned.load()) {
      unblocked = true;
      mount_.Stop();
      dome_.Stop();
    }
  });
  RunWindowedProgram({}, stop.get_token());
  returned = true;
  watcher.join();
  EXPECT_FALSE(unblocked) << "the start-up connection went on waiting after the stop";
  EXPECT_EQ(mount_.ReceivedCommands(), std::vector<std::string>{":DeviceInfo#"});
  EXPECT_TRUE(dome_.ReceivedCommands().empty()) << "a port was probed after the stop";
  EXPECT_EQ(Fundamentals::GetCommunicationSetting(CommunicationDevice::Dome, "COMPort"), "");
  EXPECT_EQ(Fundamentals::GetSetting("AstrovaneReady"), "0");
  EXPECT_FALSE(Fundamentals::IsAlpacaHostRunning());
}

// A device that asks for a newer program opens its box on the UI thread during the start-up search;
// the stop ends the box, and the search goes no further.
TEST_F(StopDuringStartUp, AStartUpBoxEndsAndTheSearchGoesNoFurther) {
  sim::DeviceSimulator outdated(std::make_unique<sim::MountDevice>(26));
  outdated.Device().SetIdentity(sim::Identity{26, 0, 0, 9999});
  outdated.UsePtyLinksIn(testing::MakeTempFolder("pty").string());
  outdated.StartPty();
  ListPorts({&outdated, &dome_});
  Fundamentals::SetCommunicationSetting(CommunicationDevice::Mount, "Type", "");  // searched for, on a port
  RunProgram({[] { return BoxSaying(QStringLiteral("Current Velsant Astrovane is outdated")) != nullptr; }});
  EXPECT_EQ(BoxSaying(QString()), nullptr) << "a box is still open";
  EXPECT_EQ(outdated.ReceivedCommands(), std::vector<std::string>{":DeviceInfo#"});
  EXPECT_TRUE(dome_.ReceivedCommands().empty()) << "a port was probed after the stop";
  for (CommunicationDevice device : kAllDevices)
    EXPECT_EQ(Fundamentals::GetCommunicationSetting(device, "COMPort"), "") << DeviceName(device);
  EXPECT_FALSE(Fundamentals::IsAlpacaHostRunning());
}

}  // namespace
}  // namespace astrovane::app
