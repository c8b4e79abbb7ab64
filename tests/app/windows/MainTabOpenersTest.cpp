/*
 * Clicks the Main tab's buttons in a shown MasterForm and follows what opens. The two information
 * windows are reached through their static accessors and held in QPointers, which turn null when
 * Qt destroys the object. The modal dialog blocks the click that opens it, so a timer armed
 * beforehand has to find and close it.
 */
#include <QApplication>
#include <QTimer>

#include "app/AlpacaPortSettings.h"
#include "app/CommunicationStatistics.h"
#include "app/FirmwareInfo.h"
#include "app/MainPanel.h"
#include "app/MasterForm.h"
#include "core/MainWindowLoop.h"
#include "forms/Button.h"
#include "forms/DesignerLayout.h"
#include "tests/app/windows/DialogTestSupport.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::testing {
namespace {

using namespace app;

// The Main tab's buttons open the dialogs: the statistics and firmware windows once each, the port
// dialog modally; closing the Main tab closes the two windows.
class MainTabOpenersTest : public DialogTest {
 protected:
  // The empty port list keeps the serial devices of the test machine out of the start-up search.
  void SetUp() override {
    DialogTest::SetUp();
    Fundamentals::SetSerialPortSourceForTesting([] { return std::vector<Fundamentals::SystemSerialPort>{}; });
    Fundamentals::ResetLinksForTesting();
  }
  // Queued events are handled before the base class takes its part down.
  void TearDown() override {
    Fundamentals::SetSerialPortSourceForTesting({});
    ProcessPendingEvents();
    DialogTest::TearDown();
  }
  static void Click(QWidget& panel, const char* name) {
    QTest::mouseClick(&forms::FindControl<forms::Button>(panel, name), Qt::LeftButton);
    ProcessPendingEvents();
  }
};

TEST_F(MainTabOpenersTest, TheButtonsOpenTheirDialogs) {
  Fundamentals::ResetBeforeMainWindow();
  MasterForm window;
  Show(window);
  MainPanel& panel = *window.GetMainPanel();

  Click(panel, "buttonCommunicationStats");
  QPointer<CommunicationStatistics> statistics = CommunicationStatistics::Window();
  ASSERT_TRUE(statistics);
  EXPECT_TRUE(CommunicationStatistics::IsWindowOpen());
  // A second click must bring back the same object, not build another window.
  Click(panel, "buttonCommunicationStats");
  EXPECT_EQ(CommunicationStatistics::Window(), statistics.data());

  Click(panel, "buttonFirmwareInfo");
  QPointer<FirmwareInfo> firmware = FirmwareInfo::Window();
  ASSERT_TRUE(firmware);
  EXPECT_TRUE(FirmwareInfo::IsWindowOpen());

  // The port dialog runs modally; its title bar's close button ends it without a change.
  bool seen = false;
  // The click below returns once the dialog has closed, so this runs inside the dialog's own event
  // loop.
  QTimer::singleShot(0, &panel, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      for (QWidget* child : top->findChildren<QWidget*>())
        if (auto* dialog = dynamic_cast<AlpacaPortSettings*>(child); dialog && !dialog->IsClosed()) {
          seen = true;
          dialog->HostWindow()->close();
          return;
        }
  });
  Click(panel, "buttonAlpacaPortSettings");
  // Without this check the next one would also pass if no dialog had opened at all.
  EXPECT_TRUE(seen);
  EXPECT_EQ(panel.OpenDialog(), nullptr);

  window.Close();
  ProcessPendingEvents();
  EXPECT_FALSE(CommunicationStatistics::IsWindowOpen());
  EXPECT_FALSE(FirmwareInfo::IsWindowOpen());
  // The windows count as closed at once, but their objects are destroyed later by the event loop,
  // so this is waited for.
  EXPECT_TRUE(ProcessEventsUntil([&] { return statistics.isNull() && firmware.isNull(); }));
}

}  // namespace
}  // namespace astrovane::testing
