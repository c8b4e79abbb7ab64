/*
 * Runs the real main window against device simulators, reached over loopback TCP or a
 * pseudo-terminal. A test saves settings, calls ResetBeforeMainWindow, which connects the saved
 * devices, then builds and shows a MasterForm and compares its labels, pages and the commands the
 * simulator received. Modal windows block the click that opens them, so their handling is
 * registered beforehand with WhenOpen. Whatever the window does on its own, such as polling or
 * refreshing labels, is awaited by processing events up to a condition. Settings, links and
 * language are global to the process, so the fixture resets them around every test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "alpaca/server/AlpacaHost.h"
#include "app/MasterForm.h"
#include "app/PortSettings.h"
#include "app/ShowHint.h"
#include "core/BackgroundTasks.h"
#include "core/MainWindowLoop.h"
#include "core/ProgramInfo.h"
#include "core/ProgramState.h"
#include "core/host/AlpacaHostControl.h"
#include "core/Settings.h"
#include "core/link/CommunicationChannel.h"
#include "core/link/LinkState.h"
#include "core/link/Links.h"
#include "core/link/Transport.h"
#include "forms/DesignerLayout.h"
#include "forms/FormHostWindow.h"
#include "tests/common/LinkTestSetup.h"
#include "tests/common/ui/UiTestEnvironment.h"
#include "tests/simulator/DeviceSimulator.h"
#include "tests/simulator/DomeDevice.h"
#include "tests/simulator/FocuserDevice.h"
#include "tests/simulator/MountDevice.h"

namespace astrovane::app {
namespace {

// The open window of kind T, if any.
template <class T>
T* Open() {
  // A form sits as a child inside a host window, so the search goes through the children of the
  // visible top-level windows. Disposed forms are skipped, because a closed one can still exist
  // until Qt deletes it.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    // Our forms carry no meta-object of their own: the kind is told by dynamic_cast.
    for (QWidget* child : top->findChildren<QWidget*>())
      if (auto* form = dynamic_cast<T*>(child); form && !form->IsDisposed()) return form;
  }
  return nullptr;
}

// Runs act once a window of kind T is open (works inside the nested loop of a modal window).
template <class T>
void WhenOpen(std::function<void(T&)> act) {
  // Polling is used because the window does not exist yet when this is called. Call it before the
  // action that opens the window: with a modal window that action does not return until the window
  // is closed.
  auto* timer = new QTimer();
  timer->setInterval(5);
  // The timer and act are captured by value, since this function has returned long before the
  // first tick. Variables that act refers to must live until it has run.
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (T* form = Open<T>()) {
      // The timer stops before act runs, because act may open another modal window whose nested
      // loop would fire the timer again. It is deleted later, not inside its own signal.
      timer->stop();
      timer->deleteLater();
      act(*form);
    }
  });
  timer->start();
}

template <class T>
T& Find(QWidget& form, const char* name) {
  return forms::FindControl<T>(form, name);
}

void Click(QWidget& form, const char* button) { QTest::mouseClick(&Find<forms::Button>(form, button), Qt::LeftButton); }

// Starts a mount simulator for each test but leaves its address unsaved, so the mount is connected
// at start only where a test calls SaveMountAddress.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::PrepareLinks();
    // No serial ports are listed, so the start-up search cannot find a real device on the test
    // machine.
    Fundamentals::SetSerialPortSourceForTesting([] { return std::vector<Fundamentals::SystemSerialPort>{}; });
    Fundamentals::LanguageIndex = 0;
    Fundamentals::RestartRequested = false;
    Fundamentals::ColorScheme = true;
    InstallMessageBox();
    testing::ClearLinkSettings();
    // The port is kept because a test that brings the device back must listen on the same port,
    // the one in the saved address.
    mountPort = mount.StartTcp();
  }
  void TearDown() override {
    // The order matters: links are closed and background work is ended and joined before the links
    // are reset, so no task still uses a link being reset. The mount simulator is a member and
    // outlives all of this.
    Fundamentals::DisconnectAll();
    Fundamentals::StopLinkBackgroundWork();
    // A loss check the disconnect started ends here, not in the destruction of the program.
    Fundamentals::JoinBackgroundTasks();
    Fundamentals::ResetLinksForTesting();
    Fundamentals::LanguageIndex = 0;
    testing::ProcessPendingEvents();
  }
  static void SaveLoopbackAddress(CommunicationDevice device, int port) { testing::UseLoopbackTcp(device, port); }
  void SaveMountAddress() { SaveLoopbackAddress(CommunicationDevice::Mount, mountPort); }
  static void ShowWindow(MasterForm& window) {
    // The host window has to exist before it can be shown.
    window.EnsureHostWindow();
    window.HostWindow()->show();
    testing::ProcessPendingEvents();
  }
  // Types a custom address into the mount's dialog, network and custom preset chosen.
  static void EnterAddress(PortSettings& dialog, const std::array<const char*, 4>& segments, const char* port) {
    // The custom fields belong to the network type and to preset 2, so both are chosen before the
    // fields are filled.
    Find<forms::RadioButton>(dialog, "radioButtonNET").SetChecked(true);
    Find<forms::ComboBox>(dialog, "comboBoxNET").SetSelectedIndex(2);
    const char* names[4] = {"maskedTextBoxIP1", "maskedTextBoxIP2", "maskedTextBoxIP3", "maskedTextBoxIP4"};
    for (int i = 0; i < 4; ++i) Find<forms::MaskedTextBox>(dialog, names[i]).SetText(segments[i]);
    Find<forms::MaskedTextBox>(dialog, "maskedTextBoxSocket").SetText(port);
  }

  sim::DeviceSimulator mount{std::make_unique<sim::MountDevice>()};
  int mountPort = 0;
};

TEST_F(MainWindowTest, SavedDevicesAreConnectedAtStartAndTheRelayRunsUntilTheWindowCloses) {
  sim::DeviceSimulator dome(std::make_unique<sim::DomeDevice>(1));
  SaveMountAddress();
  SaveLoopbackAddress(CommunicationDevice::Dome, dome.StartTcp());
  Fundamentals::ResetBeforeMainWindow();
  // The saved devices are connected before any window exists; the window finds the links ready.
  ASSERT_TRUE(Fundamentals::MountConnected.load());
  ASSERT_TRUE(Fundamentals::DomeConnected.load());
  MasterForm window;
  ShowWindow(window);
  MainPanel& panel = *window.GetMainPanel();
  EXPECT_EQ(Find<forms::Label>(panel, "labelMountConnected").GetText(), "Connected");
  EXPECT_EQ(Find<forms::Button>(panel, "buttonMountPortSettings").GetText(), "Disconnect Mount");
  EXPECT_EQ(Find<forms::Label>(panel, "labelDomeConnected").GetText(), "Connected");
  // No address was saved for the filter wheel, so it serves as the counterpart: label
  // disconnected, page disabled.
  EXPECT_EQ(Find<forms::Label>(panel, "labelFilterWheelConnected").GetText(), "Disconnected");
  EXPECT_TRUE(window.Page(MainPage::Mount).Enabled());
  EXPECT_TRUE(window.Page(MainPage::Dome).Enabled());
  EXPECT_FALSE(window.Page(MainPage::FilterWheel).Enabled());
  EXPECT_GT(dome.CountReceived(":FW3#"), 0) << "the Main tab checks the dome's firmware when it opens";
  EXPECT_EQ(Fundamentals::GetSetting("AstrovaneReady"), "1");
  EXPECT_EQ(window.Text(), "Velsant Astrovane 10.00");
  // The relay polls the mount on its own.
  mount.ClearReceived();
  // The record was cleared just before, so a poll counted here was sent after the window had
  // opened.
  EXPECT_TRUE(testing::ProcessEventsUntil([&] { return mount.CountReceived(":GLS#") > 0; }));

  window.Close();
  EXPECT_TRUE(panel.IsShutDown());
  // Cleared after the close, so a poll counted below could only come from a relay that outlived
  // its window.
  mount.ClearReceived();
  Fundamentals::DisconnectAll();
  EXPECT_EQ(mount.CountReceived(":GLS#"), 0);
}

TEST_F(MainWindowTest, ADroppedMountLinkStaysShownWhileItIsRecoveredAndThenServesAgain) {
  SaveMountAddress();
  // The firmware checks of the new window must pass first: a missing reply disconnects the mount for
  // good, so neither a reply a loaded machine reads late nor the unplugging may take their replies.
  Fundamentals::LinkDurations().socketTimeoutMs = 60000;
  Fundamentals::ResetBeforeMainWindow();
  MasterForm window;
  ShowWindow(window);
  MainPanel& panel = *window.GetMainPanel();
  auto& channel = Fundamentals::GetChannel(CommunicationDevice::Mount);
  // One exchange of a link at a time: a command after ":FW2#" means its reply has been read.
  ASSERT_TRUE(testing::ProcessEventsUntil([&] {
    // Searches from the end for the latest ":FW2#" and asks that something follows it. If it is
    // the newest command, the iterator equals rbegin() and the wait goes on; with one more command
    // after it the condition holds.
    const auto received = mount.ReceivedCommands();
    const auto last = std::find(received.rbegin(), received.rend(), ":FW2#");
    return last != received.rend() && last != received.rbegin();
  }));
  ASSERT_TRUE(Fundamentals::MountConnected.load());
  mount.UnplugTcp();
  // The loss is noticed in the background, so the recovery has to be awaited before the labels are
  // judged.
  ASSERT_TRUE(testing::ProcessEventsUntil([&] { return channel.Recovering.load(); }));
  testing::ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(250));  // a few refreshes
  // The user still sees a connected mount and can still disconnect it while the link is being
  // recovered.
  EXPECT_EQ(Find<forms::Label>(panel, "labelMountConnected").GetText(), "Connected");
  EXPECT_EQ(Find<forms::Button>(panel, "buttonMountPortSettings").GetText(), "Disconnect Mount");

  // The recovery looks for the device at its saved address, so the simulator must return on its
  // old port.
  mount.StartTcp(mountPort);
  // Both flags are needed: the recovery has ended, and it has ended with a connection.
  ASSERT_TRUE(testing::ProcessEventsUntil(
      [&] { return !channel.Recovering.load() && Fundamentals::MountConnected.load(); }));
  mount.ClearReceived();
  EXPECT_TRUE(testing::ProcessEventsUntil([&] { return mount.CountReceived(":GLS#") > 0; }));
  EXPECT_TRUE(testing::ProcessEventsUntil(
      [&] { return Find<forms::Label>(panel, "labelMountConnected").GetText() == "Connected"; }));
  EXPECT_TRUE(window.Page(MainPage::Mount).Enabled());
  window.Close();
}

TEST_F(MainWindowTest, TheMountConnectsThroughItsDialogAndDisconnectsWithTheSameButton) {
  Fundamentals::ResetBeforeMainWindow();
  MasterForm window;
  ShowWindow(window);
  MainPanel& panel = *window.GetMainPanel();
  EXPECT_FALSE(window.Page(MainPage::Mount).Enabled());
  // Registered before the click, which returns only after the dialog has closed. The checks after
  // the click therefore see the finished result.
  WhenOpen<PortSettings>([this](PortSettings& dialog) {
    EXPECT_EQ(dialog.Text(), "Velsant Astrovane 10.00 Mount Connection Settings");
    EnterAddress(dialog, {"127", "000", "000", "001"}, std::to_string(mountPort).c_str());
    Click(dialog, "buttonPortOK");
  });
  Click(panel, "buttonMountPortSettings");
  EXPECT_EQ(Fundamentals::GetCommunicationSetting(CommunicationDevice::Mount, "Type"), "1");
  // Segments are stored as plain numbers: "000" and "001" are typed, and the last segment is
  // stored as "1".
  EXPECT_EQ(Fundamentals::GetCommunicationSetting(CommunicationDevice::Mount, "IPSegment1"), "127");
  EXPECT_EQ(Fundamentals::GetCommunicationSetting(CommunicationDevice::Mount, "IPSegment4"), "1");
  EXPECT_EQ(Fundamentals::GetCommunicationSetting(CommunicationDevice::Mount, "Socket"), std::to_string(mountPort));
  EXPECT_EQ(Fundamentals::GetCommunicationSetting(CommunicationDevice::Mount, "EthernetPreset"), "2");
  // The simulator was asked to identify itself, so OK opened the link and did more than store the
  // address.
  EXPECT_GT(mount.CountReceived(":DeviceInfo#"), 0);
  EXPECT_EQ(Find<forms::Label>(panel, "labelMountConnected").GetText(), "Connected");
  EXPECT_TRUE(window.Page(MainPage::Mount).Enabled());
  // The page's panel is made when the page is chosen.
  window.Tabs().SelectTab(&window.Page(MainPage::Mount), true);
  EXPECT_NE(DevicePages::Panel(MainPage::Mount), nullptr);

  // With the mount connected the same button disconnects at once. No dialog opens, so no WhenOpen
  // is needed here.
  Click(panel, "buttonMountPortSettings");
  EXPECT_FALSE(Fundamentals::MountConnected.load());
  EXPECT_EQ(Find<forms::Label>(panel, "labelMountConnected").GetText(), "Disconnected");
  EXPECT_FALSE(window.Page(MainPage::Mount).Enabled());
  // The panel goes with the connection; a later connection must not meet the panel of the old one.
  EXPECT_EQ(DevicePages::Panel(MainPage::Mount), nullptr);
  window.Close();
}

TEST_F(MainWindowTest, TheFocuserConnectsOnTheChosenSerialPortAndItsPageComesWithItsPanel) {
  sim::DeviceSimulator focuser(std::make_unique<sim::FocuserDevice>(true));
  const std::string path = focuser.StartPty();
  Fundamentals::ResetBeforeMainWindow();
  MasterForm window;
  ShowWindow(window);
  MainPanel& panel = *window.GetMainPanel();
  // Listed only now, so the start-up search did not find it already.
  Fundamentals::SetSerialPortSourceForTesting([path] { return std::vector<Fundamentals::SystemSerialPort>{{path, false}}; });
  WhenOpen<PortSettings>([](PortSettings& dialog) {
    // The down key moves from the automatic search to the one listed port. Using the keyboard
    // makes it a user's choice, which the dialog keeps when it refills its list.
    auto& ports = Find<forms::ComboBox>(dialog, "comboBoxCOM");
    ports.setFocus();
    QTest::keyClick(&ports, Qt::Key_Down);
    Click(dialog, "buttonPortOK");
  });
  Click(panel, "buttonFocuserRotatorPortSettings");
  // The port's own path is stored, so the chosen port was used and not the automatic search.
  EXPECT_EQ(Fundamentals::GetCommunicationSetting(CommunicationDevice::Focuser, "COMPort"), path);
  EXPECT_EQ(Fundamentals::GetCommunicationSetting(CommunicationDevice::Focuser, "Type"), "0");
  EXPECT_TRUE(Fundamentals::FocuserConnected.load());
  EXPECT_EQ(Find<forms::Label>(panel, "labelFocuserRotatorConnected").GetText(), "Connected");
  EXPECT_TRUE(window.Page(MainPage::FocuserRotator).Enabled());
  EXPECT_NE(DevicePages::Panel(MainPage::FocuserRotator), nullptr) << "made at once, it carries the relay";

  Click(panel, "buttonFocuserRotatorPortSettings");
  EXPECT_FALSE(window.Page(MainPage::FocuserRotator).Enabled());
  EXPECT_EQ(DevicePages::Panel(MainPage::FocuserRotator), nullptr);
  window.Close();
}

TEST_F(MainWindowTest, ARefusedAddressKeepsTheDialogOpenAndWritesNothing) {
  // The serial type is stored first, so that a wrongly written network type, "1", would show.
  Fundamentals::SetCommunicationSetting(CommunicationDevice::Mount, "Type", "0");
  Fundamentals::ResetBeforeMainWindow();
  MasterForm window;
  ShowWindow(window);
  bool messageShown = false;
  WhenOpen<PortSettings>([&](PortSettings& dialog) {
    EnterAddress(dialog, {"000", "000", "000", "000"}, "08899");
    // The message box is modal too, so its handler is registered inside the dialog's handler,
    // before the OK click that opens it. Control then returns in reverse order: message box, OK
    // click, dialog, and last the click on the panel.
    WhenOpen<ShowHint>([&](ShowHint& box) {
      messageShown = Find<forms::Label>(box, "Hint").GetText() == "IP address / port number of socket is out of range!";
      Click(box, "buttonMiddleOK");
    });
    Click(dialog, "buttonPortOK");
    // Still open: leave it through its title bar, which is the dialog's cancel.
    EXPECT_FALSE(dialog.IsDisposed());
    // The dialog must be closed here, or the click that opened it would not return.
    dialog.HostWindow()->close();
  });
  Click(*window.GetMainPanel(), "buttonMountPortSettings");
  EXPECT_TRUE(messageShown);
  EXPECT_EQ(Fundamentals::GetCommunicationSetting(CommunicationDevice::Mount, "Type"), "0")
      << "a refused address must not switch the mount to the network";
  EXPECT_FALSE(Fundamentals::MountConnected.load());
  // The refused address did not lead to a connection attempt at the simulator either.
  EXPECT_EQ(mount.CountReceived(":DeviceInfo#"), 0);
  window.Close();
}

TEST_F(MainWindowTest, TheLanguageSwitchRewritesTheTabAndTheWindow) {
  Fundamentals::ResetBeforeMainWindow();
  MasterForm window;
  ShowWindow(window);
  MainPanel& panel = *window.GetMainPanel();
  // Setting the index in code acts like a choice: it stores the language and rewrites the texts
  // before the call returns.
  Find<forms::ComboBox>(panel, "comboBoxLanguage").SetSelectedIndex(1);
  EXPECT_EQ(Fundamentals::GetSetting(true, "Language"), "1");
  EXPECT_EQ(window.Text(), "维岚星舵 10.00");
  EXPECT_EQ(window.Page(MainPage::Main).Text(), "主页");
  EXPECT_EQ(window.Page(MainPage::FilterWheel).Text(), "滤镜轮");
  EXPECT_EQ(Find<forms::GroupBox>(panel, "groupBoxDeviceInformation").Header(), "设备信息");
  EXPECT_EQ(Find<forms::Label>(panel, "labelMount").GetText(), "赤道仪:");
  EXPECT_EQ(Find<forms::Button>(panel, "buttonDomePortSettings").GetText(), "连接圆顶");
  EXPECT_EQ(Find<forms::Button>(panel, "buttonFirmwareInfo").GetText(), "固件信息");
  // The state labels follow at the next refresh.
  EXPECT_TRUE(testing::ProcessEventsUntil(
      [&] { return Find<forms::Label>(panel, "labelMountConnected").GetText() == "已断开"; }));
  // The beginning is enough here: the rest of the line depends on the server's state and port,
  // which this test does not set.
  EXPECT_TRUE(Find<forms::Label>(panel, "labelAlpacaPortConnected").GetText().startsWith("已"));
  // Switching back shows that the texts are rewritten in both directions within the same window.
  Find<forms::ComboBox>(panel, "comboBoxLanguage").SetSelectedIndex(0);
  EXPECT_EQ(window.Page(MainPage::Main).Text(), "Main");
  window.Close();
}

// The Alpaca line names the port the server listens on, which an address override chose, also after
// the server has stopped (where a retry listens).
TEST_F(MainWindowTest, TheAlpacaLineNamesThePortAnAddressOverrideChose) {
  ::unsetenv("VELSANT_ALPACA_PORT");
  ::unsetenv("VELSANT_MOUNT_ALPACA_PORT");
  Fundamentals::SetSetting("AlpacaPort", "");
  // A stand-in server that runs until it is stopped; the listening port comes from the server's own rule.
  Fundamentals::SetAlpacaHostRunner(
      [](const std::vector<std::string>&, std::optional<int>, std::stop_token stop) {
        // The predicate is false throughout, so the wait ends only when a stop is requested.
        // std::condition_variable_any is used because its wait accepts a stop token.
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait(lock, stop, [] { return false; });
      },
      alpaca::Program::GetListeningPort);
  // The runner is installed before the start, so the real server does not run. The setting is
  // empty and the variables are unset, which leaves the argument to decide: 4711.
  Fundamentals::StartAlpacaHostOnConfiguredPort({"--urls=http://127.0.0.1:4711"});
  Fundamentals::ResetBeforeMainWindow();
  MasterForm window;
  ShowWindow(window);
  auto& line = Find<forms::Label>(*window.GetMainPanel(), "labelAlpacaPortConnected");
  EXPECT_TRUE(testing::ProcessEventsUntil([&] { return line.GetText() == "Connected (Port 4711)"; }))
      << line.GetText().toStdString();
  Fundamentals::StopAlpacaHost();
  EXPECT_TRUE(testing::ProcessEventsUntil([&] { return line.GetText() == "Disconnected (Port 4711)"; }))
      << line.GetText().toStdString();
  window.Close();
  Fundamentals::SetAlpacaHostRunner(nullptr);
}

// The Chinese mount label names the mount's kind from its model, already in the first texts.
TEST_F(MainWindowTest, AnAltAzimuthMountIsNamedSoInChineseFromTheStart) {
  // A second simulator with another mount model takes the place of the fixture's mount, whose
  // address stays unsaved here.
  sim::DeviceSimulator altAz(std::make_unique<sim::MountDevice>(11));
  SaveLoopbackAddress(CommunicationDevice::Mount, altAz.StartTcp());
  // Set before the window is built, since the first texts are what this test is about.
  Fundamentals::LanguageIndex = 1;
  Fundamentals::ResetBeforeMainWindow();
  ASSERT_TRUE(Fundamentals::MountConnected.load());
  MasterForm window;
  MainPanel& panel = *window.GetMainPanel();
  // Read before the window is shown, so the label comes from construction and not from a refresh.
  EXPECT_EQ(Find<forms::Label>(panel, "labelMount").GetText(), "经纬仪:");
  ShowWindow(window);
  // Once the relay has polled, the label is checked again: a refresh must not turn it back to the
  // other kind.
  EXPECT_TRUE(testing::ProcessEventsUntil([&] { return altAz.CountReceived(":GLS#") > 0; }));
  EXPECT_EQ(Find<forms::Label>(panel, "labelMount").GetText(), "经纬仪:");
  window.Close();
}

// A switch in the connection dialog moves the Main tab's list along, so choosing the old language
// there switches back at once.
TEST_F(MainWindowTest, TheLanguageListFollowsASwitchMadeInAnotherWindow) {
  Fundamentals::ResetBeforeMainWindow();
  MasterForm window;
  ShowWindow(window);
  MainPanel& panel = *window.GetMainPanel();
  auto& list = Find<forms::ComboBox>(panel, "comboBoxLanguage");
  ASSERT_EQ(list.SelectedIndex(), 0);
  // The dialog is left without OK. The language is switched at the moment of choice, so it stays
  // switched.
  WhenOpen<PortSettings>([](PortSettings& dialog) {
    Find<forms::ComboBox>(dialog, "comboBoxLanguage").SetSelectedIndex(1);
    dialog.HostWindow()->close();
  });
  Click(panel, "buttonMountPortSettings");
  ASSERT_EQ(Fundamentals::LanguageIndex.load(), 1);
  // The main window learns of a switch made elsewhere by a refresh, so this is awaited, unlike a
  // switch in its own list.
  EXPECT_TRUE(testing::ProcessEventsUntil([&] { return window.Text() == "维岚星舵 10.00"; }));
  EXPECT_EQ(list.SelectedIndex(), 1);
  EXPECT_EQ(list.currentText(), "简体中文");
  EXPECT_EQ(Fundamentals::GetSetting(true, "Language"), "1");

  // The user picks English with the keyboard.
  list.setFocus();
  // The up key moves from index 1 to 0. A list that had stayed at 0 would have nowhere to move and
  // would not switch the language.
  QTest::keyClick(&list, Qt::Key_Up);
  EXPECT_EQ(Fundamentals::LanguageIndex.load(), 0);
  EXPECT_EQ(Fundamentals::GetSetting(true, "Language"), "0");
  EXPECT_EQ(window.Text(), "Velsant Astrovane 10.00");
  EXPECT_EQ(Find<forms::Label>(panel, "labelMount").GetText(), "Mount:");
  window.Close();
}

TEST_F(MainWindowTest, ClosingWithConnectedClientsAsksAndCancelKeepsEverythingRunning) {
  Fundamentals::ResetBeforeMainWindow();
  MasterForm window;
  ShowWindow(window);
  MainPanel& panel = *window.GetMainPanel();
  // Set after ResetBeforeMainWindow, which puts the number of clients back to 0. A number above 0
  // makes the close ask first.
  Fundamentals::SetSetting("ASCOMConnections", "2");
  QString asked;
  WhenOpen<ShowHint>([&](ShowHint& box) {
    asked = Find<forms::Label>(box, "Hint").GetText();
    Click(box, "buttonCancel");
  });
  // Close runs the question modally and returns once it is answered, so the checks below see the
  // outcome of Cancel.
  window.Close();
  EXPECT_TRUE(asked.startsWith("Quit this application"));
  EXPECT_FALSE(window.IsClosed());
  EXPECT_FALSE(panel.IsShutDown());

  // The same window is closed a second time, which shows that a cancelled close leaves it able to
  // ask and to close.
  WhenOpen<ShowHint>([&](ShowHint& box) { Click(box, "buttonOK"); });
  window.Close();
  EXPECT_TRUE(window.IsClosed());
  EXPECT_TRUE(panel.IsShutDown());
}

TEST_F(MainWindowTest, ARestartBuildsAFreshWindowAndLeavesNothingOfTheOldOneRunning) {
  SaveMountAddress();
  // Shortens the wait before the restart for this test; it is set back after the loop because the
  // durations are shared by the process.
  RelayDurations().restartDelayMs = 10;
  std::vector<QPointer<MainPanel>> panels;
  std::vector<bool> shutDown;
  int windows = 0;
  // The loop calls this function once per window and calls it again when a restart was requested.
  // The first window asks for the restart and the second closes normally, so the function runs
  // twice.
  Fundamentals::RunMainWindowLoop([&] {
    ++windows;
    MasterForm window;
    panels.push_back(window.GetMainPanel());
    if (windows == 1) {
      // The mode switch: the restart tick closes the window without asking.
      Fundamentals::SetSetting("ASCOMConnections", "3");
      window.GetMainPanel()->Relay()->EnableRestartTimer();
    } else {
      // Queued now and run once the window's event loop has started, because RunApplication blocks
      // until the window is closed. The number of clients is 0 again by then, so no question holds
      // up the close.
      QTimer::singleShot(0, &window, [&window] { window.Close(); });
    }
    forms::Form::RunApplication(window);
    // Taken after the window has closed but before it is destroyed. A panel that is already gone
    // counts as shut down.
    shutDown.push_back(window.GetMainPanel() == nullptr || window.GetMainPanel()->IsShutDown());
  });
  RelayDurations().restartDelayMs = 3000;
  EXPECT_EQ(windows, 2);
  EXPECT_EQ(shutDown, (std::vector<bool>{true, true}));
  // The request must be used up by the restart, or the loop would build a third window.
  EXPECT_FALSE(Fundamentals::RestartRequested.load());
  EXPECT_FALSE(Fundamentals::GetChannel(CommunicationDevice::Mount).Identified.load())
      << "the loop closes every link after the last window";
  EXPECT_EQ(Fundamentals::GetSetting("AstrovaneReady"), "0");
  EXPECT_EQ(Fundamentals::GetSetting("ASCOMConnections"), "0") << "set back before the new window";
}

}  // namespace
}  // namespace astrovane::app
