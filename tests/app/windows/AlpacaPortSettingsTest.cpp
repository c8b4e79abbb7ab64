/*
 * Drives the Alpaca port dialog with simulated keys and clicks, and checks the port it shows, the
 * entries it takes or refuses, the saved setting and the restart of the host. The fixture replaces
 * the host runner with one that records each requested port, then either starts the real server or
 * just waits to be stopped. Hosts run on tasks of their own, so tests wait with
 * ProcessEventsUntil, and a mutex guards what the runner shares with them. Settings and
 * environment variables outlive a dialog, so tests set them before building one.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <set>
#include <cstdlib>
#include <thread>

#include <QTimer>

#include "alpaca/server/AlpacaHost.h"
#include "app/AlpacaPortSettings.h"
#include "core/host/AlpacaHostControl.h"
#include "tests/app/windows/DialogTestSupport.h"
#include "tests/common/FreePort.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::testing {
namespace {

using app::AlpacaPortSettings;
using namespace std::chrono_literals;

// The status line of "GET /" on the loopback port; 0 when nothing answers.
int HttpStatus(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // A listener that accepts but never answers would otherwise block the test in recv; after two
  // seconds it counts as no answer.
  timeval timeout{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int status = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[64] = {};
    const auto n = ::recv(fd, buffer, sizeof buffer - 1, 0);
    const std::string head(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    // The code starts at offset 9, after "HTTP/1.1 ", and atoi stops at the space behind it. A
    // failed or empty read leaves head empty and the status 0.
    if (head.rfind("HTTP/1.1 ", 0) == 0) status = std::atoi(head.c_str() + 9);
  }
  ::close(fd);
  return status;
}

// Host control with the real server on loopback for the free ports a test picks; any other port (8080,
// which other software on the machine may hold) is only noted, and the run waits for its stop.
class AlpacaPortDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ::unsetenv("VELSANT_ALPACA_PORT");
    ::unsetenv("VELSANT_MOUNT_ALPACA_PORT");
    // With no saved port and no override, the dialog falls back to 33333.
    Fundamentals::SetSetting("AlpacaPort", "");
    Fundamentals::SetAlpacaHostRunner(
        [this](const std::vector<std::string>&, std::optional<int> port, std::stop_token stop) {
          {
            std::lock_guard lock(mutex_);
            // Noted before any server starts, so a new entry means that a run was requested, not
            // that the port answers yet. A run without a port is noted as 0.
            runs_.push_back(port.value_or(0));
          }
          bool real = false;
          {
            // The lock covers only the lookup. Held through the wait or the server's run below, it
            // would block Runs() and RealFreePort() in the test.
            std::lock_guard lock(mutex_);
            real = port && realPorts_.count(*port) > 0;
          }
          if (!real) {
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            // The predicate is never true and nobody notifies, so only a stop request ends this
            // wait.
            cv.wait(lock, stop, [] { return false; });
            return;
          }
          alpaca::AlpacaHostSetup setup;
          setup.DiscoveryPort = 0;
          alpaca::Program::Run({"--urls=http://127.0.0.1:" + std::to_string(*port)}, std::nullopt, stop, setup);
        },
        alpaca::Program::GetListeningPort);
  }
  // The runner captures this and uses the fixture's mutex and lists, so its runs must be stopped
  // and waited for before the fixture goes away.
  void TearDown() override {
    Fundamentals::StopAlpacaHost();
    Fundamentals::WaitForStoppedAlpacaHosts();
    Fundamentals::SetAlpacaHostRunner(nullptr);
    Fundamentals::SetSetting("AlpacaPort", "");
    DialogTest::TearDown();
  }
  // Returns a copy taken under the lock, as a runner task may append while the test compares.
  std::vector<int> Runs() {
    std::lock_guard lock(mutex_);
    return runs_;
  }

  // Types into the emptied port box as a user does, then presses Enter or clicks Apply.
  static void Enter(AlpacaPortSettings& dialog, const QString& text, bool pressEnter) {
    dialog.textBoxPort->selectAll();
    QTest::keyClick(dialog.textBoxPort, Qt::Key_Backspace);
    // Real key events make the box apply its own limit of five characters: "655361" ends up as
    // "65536".
    QTest::keyClicks(dialog.textBoxPort, text);
    if (pressEnter) {
      // Return reaches Apply because buttonApply is the dialog's accept button.
      QTest::keyClick(dialog.textBoxPort, Qt::Key_Return);
    } else {
      QTest::mouseClick(dialog.buttonApply, Qt::LeftButton);
    }
    ProcessPendingEvents();
  }

  // Call this before starting the host on the port: the runner opens a server only for ports
  // registered here and merely waits on others.
  int RealFreePort() {
    const int port = FreeTcpPort();
    std::lock_guard lock(mutex_);
    realPorts_.insert(port);
    return port;
  }

  // Guards runs_ and realPorts_, which the test and the runner's tasks both use.
  std::mutex mutex_;
  std::vector<int> runs_;
  std::set<int> realPorts_;
};

TEST_F(AlpacaPortDialogTest, OpensWithTheConfiguredPortAndItsLayout) {
  AlpacaPortSettings dialog;
  EXPECT_EQ(dialog.textBoxPort->GetText(), "33333");
  EXPECT_EQ(dialog.textBoxPort->maxLength(), 5);
  EXPECT_EQ(dialog.Text(), "Alpaca Port Settings");
  EXPECT_EQ(dialog.GetClientSize().Width, 234);
  EXPECT_EQ(dialog.GetClientSize().Height, 121);
  EXPECT_EQ(dialog.AcceptButton(), dialog.buttonApply);
  EXPECT_EQ(dialog.GetFormBorderStyle(), forms::FormBorderStyle::FixedSingle);
  EXPECT_FALSE(dialog.MaximizeBox());
  EXPECT_EQ(dialog.labelPort->geometry(), QRect(20, 25, 42, 21));
  EXPECT_EQ(dialog.textBoxPort->geometry(), QRect(90, 23, 100, 29));
  EXPECT_EQ(dialog.buttonApply->geometry(), QRect(90, 70, 100, 30));

  // A port from the environment that no server can listen on: the default port, which Apply takes.
  for (const char* unusable : {"70000", "0", "-1"}) {
    ::setenv("VELSANT_ALPACA_PORT", unusable, 1);
    // Each value needs a new dialog, since the box is checked right after construction.
    AlpacaPortSettings offered;
    EXPECT_EQ(offered.textBoxPort->GetText(), "33333") << unusable;
  }
  ::setenv("VELSANT_ALPACA_PORT", "4712", 1);
  EXPECT_EQ(AlpacaPortSettings().textBoxPort->GetText(), "4712");
  ::unsetenv("VELSANT_ALPACA_PORT");

  Fundamentals::SetSetting("AlpacaPort", "4711");
  Fundamentals::LanguageIndex = 1;
  AlpacaPortSettings chinese;
  EXPECT_EQ(chinese.textBoxPort->GetText(), "4711");
  EXPECT_EQ(chinese.Text(), "Alpaca端口设置");
  EXPECT_EQ(chinese.labelPort->GetText(), "端口:");
  EXPECT_EQ(chinese.buttonApply->GetText(), "应用");
}

// An address override chose the port the server listens on: the box shows that one, unless a saved
// port decides it.
TEST_F(AlpacaPortDialogTest, OpensWithThePortAnAddressOverrideChose) {
  struct Case {
    const char* argument;     // nullptr: none
    const char* environment;  // ASPNETCORE_URLS; nullptr: unset
    const char* saved;
    const char* shown;
  };
  const Case cases[] = {
      {"--urls=http://127.0.0.1:4711", nullptr, "", "4711"},
      {nullptr, "http://[::1]:4712;http://127.0.0.1:4713", "", "4713"},
      {"--urls=http://127.0.0.1:4711", nullptr, "5000", "5000"},
      {nullptr, nullptr, "", "33333"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    if (c.environment) ::setenv("ASPNETCORE_URLS", c.environment, 1); else ::unsetenv("ASPNETCORE_URLS");
    Fundamentals::SetSetting("AlpacaPort", c.saved);
    std::vector<std::string> arguments;
    if (c.argument) arguments.push_back(c.argument);
    Fundamentals::StartAlpacaHostOnConfiguredPort(arguments);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Fundamentals::IsAlpacaHostRunning(); }));
    EXPECT_EQ(Fundamentals::GetAlpacaPort(), std::atoi(c.shown));
    AlpacaPortSettings dialog;
    EXPECT_EQ(dialog.textBoxPort->GetText(), c.shown);
    // Without this stop, the next case could find the previous host still running and pass its
    // wait too early.
    Fundamentals::StopAlpacaHost();
  }
  ::unsetenv("ASPNETCORE_URLS");
}

TEST_F(AlpacaPortDialogTest, WhatTheUserTypes) {
  struct Case {
    const char* typed;
    bool pressEnter;
    int acceptedPort;  // 0: refused
    const char* shownAfterwards;
  };
  // A leading plus or space is accepted, and the setting then holds the bare number: "+2000" is
  // saved as "2000". "655361" is cut to 65536, one above the highest port, and so refused.
  const Case cases[] = {
      {"8080", true, 8080, "8080"},     {"+2000", false, 2000, "+2000"}, {" 2001", true, 2001, " 2001"},
      {"0", true, 0, "0"},              {"65536", false, 0, "65536"},    {"-1", true, 0, "-1"},
      {"abc", true, 0, "abc"},          {"", false, 0, ""},              {"655361", true, 0, "65536"},
      {"99999", true, 0, "99999"},      {"1.5", true, 0, "1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Fundamentals::SetSetting("AlpacaPort", "");
    // Messages and runs pile up over the cases, so each case compares against the counts it
    // started with.
    const std::size_t messagesBefore = Messages().size();
    const std::size_t runsBefore = Runs().size();
    AlpacaPortSettings dialog;
    Show(dialog);
    Enter(dialog, QString::fromUtf8(c.typed), c.pressEnter);
    if (c.acceptedPort != 0) {
      EXPECT_EQ(dialog.GetDialogResult(), forms::DialogResult::OK);
      EXPECT_TRUE(dialog.IsClosed());
      EXPECT_EQ(Fundamentals::GetSetting("AlpacaPort"), std::to_string(c.acceptedPort));
      // The restarted host runs on a task of its own.
      ASSERT_TRUE(ProcessEventsUntil([&] { return Runs().size() >= runsBefore + 1; }));
      // The wait above accepts more than one run; this check catches a second start.
      ASSERT_EQ(Runs().size(), runsBefore + 1);
      EXPECT_EQ(Runs().back(), c.acceptedPort);
      EXPECT_EQ(Fundamentals::GetAlpacaPort(), c.acceptedPort);
      EXPECT_EQ(Messages().size(), messagesBefore);
    } else {
      EXPECT_EQ(dialog.GetDialogResult(), forms::DialogResult::None);
      EXPECT_FALSE(dialog.IsClosed());
      EXPECT_EQ(dialog.textBoxPort->GetText(), QString::fromUtf8(c.shownAfterwards));
      EXPECT_EQ(Fundamentals::GetSetting("AlpacaPort"), "");
      EXPECT_EQ(Runs().size(), runsBefore);
      ASSERT_EQ(Messages().size(), messagesBefore + 1);
      EXPECT_EQ(Messages().back(), "Error Message|Alpaca port must be between 1 and 65535!");
      dialog.Close();
    }
  }
}

TEST_F(AlpacaPortDialogTest, ShownModallyAsTheMainTabDoes) {
  auto* dialog = new AlpacaPortSettings();
  // The user works inside the dialog's own event loop: a refused entry first, then a good one.
  QTimer::singleShot(0, dialog, [this, dialog] {
    Enter(*dialog, "70000", true);
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_FALSE(dialog->IsClosed());
    Enter(*dialog, "8080", true);
  });
  EXPECT_EQ(forms::Form::ShowDialog(*dialog), forms::DialogResult::OK);
  EXPECT_EQ(Fundamentals::GetSetting("AlpacaPort"), "8080");
  ASSERT_TRUE(ProcessEventsUntil([&] { return !Runs().empty(); }));
  EXPECT_EQ(Runs(), std::vector<int>{8080});
  delete dialog;
}

TEST_F(AlpacaPortDialogTest, TheRefusalInChinese) {
  // The refusal text follows the language too, and the dialog stays open just as in English.
  Fundamentals::LanguageIndex = 1;
  AlpacaPortSettings dialog;
  Show(dialog);
  Enter(dialog, "0", true);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages().back(), "错误信息|Alpaca端口必须介于1和65535之间！");
  EXPECT_FALSE(dialog.IsClosed());
  dialog.Close();
}

TEST_F(AlpacaPortDialogTest, ApplyRestartsTheRunningServerOnTheNewPort) {
  const int first = RealFreePort();
  Fundamentals::SetSetting("AlpacaPort", std::to_string(first));
  Fundamentals::StartAlpacaHostOnConfiguredPort({});
  ASSERT_TRUE(ProcessEventsUntil([&] { return HttpStatus(first) == 200; }));

  // Picked while the first server still holds its port, and registered before Apply so that the
  // restart brings up a real server.
  const int second = RealFreePort();
  AlpacaPortSettings dialog;
  Show(dialog);
  EXPECT_EQ(dialog.textBoxPort->GetText(), QString::number(first));
  Enter(dialog, QString::number(second), true);
  EXPECT_EQ(dialog.GetDialogResult(), forms::DialogResult::OK);
  EXPECT_EQ(Fundamentals::GetSetting("AlpacaPort"), std::to_string(second));
  ASSERT_TRUE(ProcessEventsUntil([&] { return HttpStatus(second) == 200; }));
  // The old server may still be shutting down when the new one answers, so this polls as well.
  EXPECT_TRUE(ProcessEventsUntil([&] { return HttpStatus(first) == 0; }));
  EXPECT_TRUE(Fundamentals::IsAlpacaHostRunning());
  EXPECT_EQ(Fundamentals::GetAlpacaPort(), second);
}

TEST_F(AlpacaPortDialogTest, ClosingWithoutApplyKeepsThePortAndSavesThePlace) {
  Fundamentals::SetSetting("AlpacaPort", "5000");
  SavePlace<AlpacaPortSettings>({"100", "80"});
  AlpacaPortSettings dialog;
  Show(dialog);
  EXPECT_EQ(PlaceOf(dialog), std::pair(100, 80));
  dialog.HostWindow()->move(130, 90);
  ProcessPendingEvents();
  // Leaves an edit in the box that was never applied; closing must discard it and keep 5000.
  QTest::keyClicks(dialog.textBoxPort, "1");
  dialog.HostWindow()->close();  // the title bar's close button
  ProcessPendingEvents();
  EXPECT_TRUE(dialog.IsClosed());
  EXPECT_EQ(dialog.GetDialogResult(), forms::DialogResult::None);
  EXPECT_EQ(Fundamentals::GetSetting("AlpacaPort"), "5000");
  // Nothing in this test starts a host, so an entry here could only come from closing the dialog.
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ(SavedPlace<AlpacaPortSettings>(), Place("130", "90"));
}

}  // namespace
}  // namespace astrovane::testing
