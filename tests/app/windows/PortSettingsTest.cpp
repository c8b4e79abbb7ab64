/*
 * Drives the connection dialog directly, without a main window and mostly without showing it. The
 * serial ports come from a list set by the test, and changing that list followed by FillPortList
 * plays the part of plugging in a device. The tests compare what the dialog displays with what is
 * in the settings, since a choice of port or preset is stored by OK alone, while a language switch
 * is stored at once.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTest>

#include "app/PortSettings.h"
#include "core/ProgramInfo.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/link/Links.h"
#include "core/link/Transport.h"
#include "forms/DesignerLayout.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::app {
namespace {

// Each test starts in English with two serial ports and no stored connection.
class PortSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fundamentals::OpenStores();
    Fundamentals::ComputeProgramVersion();
    Fundamentals::LanguageIndex = 0;
    // The settings outlast a dialog, so values left by an earlier test would preselect a port or
    // preset in the next one.
    for (auto device : kAllDevices)
      for (const char* suffix : {"Type", "COMPort", "EthernetPreset"}) Fundamentals::SetCommunicationSetting(device, suffix, "");
    SetPorts({"/dev/ttyUSB0", "/dev/ttyUSB1"});
  }
  void TearDown() override {
    Fundamentals::LanguageIndex = 0;
    Fundamentals::SetSerialPortSourceForTesting(nullptr);
    testing::ProcessPendingEvents();
  }
  void SetPorts(std::vector<std::string> names) {
    std::vector<Fundamentals::SystemSerialPort> ports;
    for (auto& name : names) ports.push_back({name, false});
    // The list is captured by value, because the source is called later, after the local variable
    // is gone.
    Fundamentals::SetSerialPortSourceForTesting([ports] { return ports; });
  }
  template <class T>
  static T& Find(QWidget& form, const char* name) {
    return forms::FindControl<T>(form, name);
  }
};

TEST_F(PortSettingsTest, TheFocuserDialogOffersTheSerialPortsAndKeepsAKeyboardChoiceAcrossRefills) {
  PortSettings dialog(CommunicationDevice::Focuser);
  auto& ports = Find<forms::ComboBox>(dialog, "comboBoxCOM");
  EXPECT_TRUE(Find<forms::RadioButton>(dialog, "radioButtonCOM").IsChecked());
  // isHidden tells whether the control itself was hidden. isVisible would be false for every
  // control here, as the dialog is not shown.
  EXPECT_TRUE(Find<forms::RadioButton>(dialog, "radioButtonNET").isHidden());
  EXPECT_EQ(Find<forms::ComboBox>(dialog, "comboBoxNET").Items().Count(), 0);
  // Three entries: the automatic search and the two ports.
  ASSERT_EQ(ports.Items().Count(), 3);
  EXPECT_EQ(ports.SelectedText(), "Auto Detection");

  ports.setFocus();
  QTest::keyClick(&ports, Qt::Key_Down);
  ASSERT_EQ(ports.SelectedText(), "/dev/ttyUSB0");
  // A new port appears: the list is filled again and the chosen port stays chosen.
  SetPorts({"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1"});
  // The new port is listed first and moves /dev/ttyUSB0 from index 1 to 2, so the selection has to
  // be kept by name, not by index.
  dialog.FillPortList();
  EXPECT_EQ(ports.Items().Count(), 4);
  EXPECT_EQ(ports.SelectedText(), "/dev/ttyUSB0");

  QTest::mouseClick(&Find<forms::Button>(dialog, "buttonPortOK"), Qt::LeftButton);
  EXPECT_EQ(dialog.GetDialogResult(), forms::DialogResult::OK);
  EXPECT_EQ(Fundamentals::GetCommunicationSetting(CommunicationDevice::Focuser, "Type"), "0");
  EXPECT_EQ(Fundamentals::GetCommunicationSetting(CommunicationDevice::Focuser, "COMPort"), "/dev/ttyUSB0");
  // Set-up stored an empty preset, so the "0" was written by OK, even for a device without network
  // choices.
  EXPECT_EQ(Fundamentals::GetCommunicationSetting(CommunicationDevice::Focuser, "EthernetPreset"), "0");
}

TEST_F(PortSettingsTest, AutomaticSearchIsStoredAsEmpty) {
  Fundamentals::SetCommunicationSetting(CommunicationDevice::FilterWheel, "COMPort", "/dev/ttyUSB1");
  PortSettings dialog(CommunicationDevice::FilterWheel);
  auto& ports = Find<forms::ComboBox>(dialog, "comboBoxCOM");
  // Index 0 is the automatic search, so the second port, /dev/ttyUSB1, stands at 2.
  EXPECT_EQ(ports.SelectedIndex(), 2);
  ports.SetSelectedIndex(0);
  QTest::mouseClick(&Find<forms::Button>(dialog, "buttonPortOK"), Qt::LeftButton);
  // The stored value is empty rather than the item's text, which changes with the language and
  // would look like a port name.
  EXPECT_EQ(Fundamentals::GetCommunicationSetting(CommunicationDevice::FilterWheel, "COMPort"), "");
}

// A device saved on a port the system does not list now (an unplugged adapter, a pseudo-terminal): the
// dialog shows that port, and only OK stores anything.
TEST_F(PortSettingsTest, ASavedPortThatIsNotPresentStaysListedAndOnlyOkStores) {
  const std::string saved = "/dev/pts/7";
  Fundamentals::SetCommunicationSetting(CommunicationDevice::Focuser, "Type", "0");
  Fundamentals::SetCommunicationSetting(CommunicationDevice::Focuser, "COMPort", saved);
  // Reads the setting anew at each call, so every check sees what is stored at that moment.
  const auto stored = [] { return Fundamentals::GetCommunicationSetting(CommunicationDevice::Focuser, "COMPort"); };
  {
    // The block destroys this dialog before the second one is built, which then has to start from
    // the settings.
    PortSettings dialog(CommunicationDevice::Focuser);
    auto& ports = Find<forms::ComboBox>(dialog, "comboBoxCOM");
    // The list opened and closed with Escape.
    ports.showPopup();
    ASSERT_TRUE(ports.DroppedDown());
    // The key goes to the list's view, which has the keyboard while the list is open.
    QTest::keyClick(ports.view(), Qt::Key_Escape);
    EXPECT_FALSE(ports.DroppedDown());
    EXPECT_EQ(stored(), saved);
    // The note belongs to the displayed text; the stored value stays the bare path.
    EXPECT_EQ(ports.SelectedText(), "/dev/pts/7 (not present)");
    ASSERT_EQ(ports.Items().Count(), 4);

    // The automatic search chosen from the list is kept in the dialog, through a refill too, but not stored.
    ports.showPopup();
    // The index is set while the list is open, in the way a user picks an entry. The choice is
    // empty, not absent, so the refill must not bring the saved port back.
    ports.SetSelectedIndex(0);
    ports.hidePopup();
    EXPECT_EQ(ports.SelectedText(), "Auto Detection");
    SetPorts({"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1"});
    dialog.FillPortList();
    // Five entries: the automatic search, three present ports and the saved one, last.
    EXPECT_EQ(ports.Items().Count(), 5);
    EXPECT_EQ(ports.SelectedText(), "Auto Detection");
    EXPECT_EQ(stored(), saved);

    // In Chinese the item says so too.
    Fundamentals::LanguageIndex = 1;
    // The language is changed directly here, without the dialog's own list, so a refill is needed
    // to rewrite the item.
    dialog.FillPortList();
    EXPECT_EQ(ports.Items()[4].toString(), "/dev/pts/7 (未检测到)");
    Fundamentals::LanguageIndex = 0;

    // Closed without OK.
    dialog.Close();
    // Lets the events of the close run first, so a late write to the settings would still be
    // caught below.
    testing::ProcessPendingEvents();
    EXPECT_EQ(dialog.GetDialogResult(), forms::DialogResult::None);
    EXPECT_EQ(stored(), saved);
  }
  // OK keeps the saved port.
  PortSettings dialog(CommunicationDevice::Focuser);
  // The automatic search chosen in the first dialog is forgotten, since it was not confirmed.
  EXPECT_EQ(Find<forms::ComboBox>(dialog, "comboBoxCOM").SelectedText(), "/dev/pts/7 (not present)");
  QTest::mouseClick(&Find<forms::Button>(dialog, "buttonPortOK"), Qt::LeftButton);
  EXPECT_EQ(dialog.GetDialogResult(), forms::DialogResult::OK);
  // OK stores the path without the "(not present)" note, though the note is part of the selected
  // text.
  EXPECT_EQ(stored(), saved);
  EXPECT_EQ(Fundamentals::GetCommunicationSetting(CommunicationDevice::Focuser, "Type"), "0");
}

TEST_F(PortSettingsTest, TheLanguageSwitchRewritesTheDialogAndKeepsThePreset) {
  Fundamentals::SetCommunicationSetting(CommunicationDevice::Mount, "Type", "1");
  Fundamentals::SetCommunicationSetting(CommunicationDevice::Mount, "EthernetPreset", "1");
  MountPortSettings dialog;
  auto& presets = Find<forms::ComboBox>(dialog, "comboBoxNET");
  EXPECT_TRUE(Find<forms::RadioButton>(dialog, "radioButtonNET").IsChecked());
  EXPECT_EQ(presets.SelectedIndex(), 1);
  EXPECT_TRUE(Find<forms::MaskedTextBox>(dialog, "maskedTextBoxIP1").isHidden()) << "custom address only for Custom";
  // Rewriting the preset list in the new language must not lose the selection, so the index is
  // compared before and after the switch.
  Find<forms::ComboBox>(dialog, "comboBoxLanguage").SetSelectedIndex(1);
  EXPECT_EQ(Fundamentals::GetSetting(true, "Language"), "1");
  EXPECT_EQ(dialog.Text(), "维岚星舵 10.00 赤道/经纬仪连接设定");
  EXPECT_EQ(Find<forms::RadioButton>(dialog, "radioButtonCOM").text(), "RS-232 / USB接口");
  EXPECT_EQ(Find<forms::Label>(dialog, "labelSocket").GetText(), "端口号");
  EXPECT_EQ(presets.SelectedIndex(), 1);
  // The comparison stops at the opening bracket, so what is displayed inside it may differ.
  EXPECT_TRUE(presets.SelectedText().startsWith("Wavlet / 7316 / 内置Wi-Fi ("));
  // Choosing the custom preset brings up the address fields at once, without OK.
  presets.SetSelectedIndex(2);
  EXPECT_EQ(presets.SelectedText(), "自定义");
  EXPECT_FALSE(Find<forms::MaskedTextBox>(dialog, "maskedTextBoxIP1").isHidden());
}

}  // namespace
}  // namespace astrovane::app
