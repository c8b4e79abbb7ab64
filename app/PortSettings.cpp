/*
 * Runs the dialog that sets how one device is reached: through a serial port or, for the mount and
 * the dome, over the network with a preset or a typed address. The constructor attaches the
 * handlers, fills the controls from the settings stored for kind_, and then starts a timer that
 * keeps the port list current. The port and the network choice stay in the dialog until OK writes
 * them, while a language choice takes effect and is stored at once. Because refills and the user
 * work on the same port list, filling_ marks selections made by code and listRefreshEnabled_ holds
 * refills back while the list is open.
 */
#include "app/PortSettings.h"

#include "app/ConnectionSettingsLogic.h"
#include "app/WindowTexts.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/link/Links.h"
#include "core/ui/UiBridge.h"
#include "forms/DesignerLayout.h"
#include "forms/ModelessWindows.h"
#include "forms/WindowHelpers.h"
#include "forms/WindowLife.h"
#include "platform/Numbers.h"

namespace astrovane::app {
namespace {

// The constructor and the visibility code look controls up by these names, so a renamed row has to
// be renamed there too.
const forms::DesignerControl kLayout[] = {
    forms::Row<forms::RadioButton>("radioButtonCOM", 30, 20, 210, 25, "RS-232 / USB Port", "RS-232 / USB接口"),
    forms::Row<forms::ComboBox>("comboBoxCOM", 250, 18, 244, 29),
    forms::Row<forms::RadioButton>("radioButtonNET", 30, 65, 210, 25, "Wi-Fi / Ethernet", "Wi-Fi / 以太网"),
    forms::Row<forms::ComboBox>("comboBoxNET", 30, 100, 464, 29),
    forms::Row<forms::Label>("labelNET", 30, 148, 105, 21, "IP Address", "IP地址"),
    forms::Row<forms::MaskedTextBox>("maskedTextBoxIP1", 140, 144, 52, 29),
    forms::Row<forms::Label>("label1", 194, 150, 10, 21, ".", "."),
    forms::Row<forms::MaskedTextBox>("maskedTextBoxIP2", 206, 144, 52, 29),
    forms::Row<forms::Label>("label2", 260, 150, 10, 21, ".", "."),
    forms::Row<forms::MaskedTextBox>("maskedTextBoxIP3", 272, 144, 52, 29),
    forms::Row<forms::Label>("label3", 326, 150, 10, 21, ".", "."),
    forms::Row<forms::MaskedTextBox>("maskedTextBoxIP4", 338, 144, 52, 29),
    forms::Row<forms::Label>("labelSocket", 30, 188, 105, 21, "Socket", "端口号"),
    forms::Row<forms::MaskedTextBox>("maskedTextBoxSocket", 140, 184, 70, 29),
    forms::Row<forms::ComboBox>("comboBoxLanguage", 30, 222, 120, 29),
    forms::Row<forms::Button>("buttonPortOK", 394, 220, 100, 30, "OK", "OK"),
};

QString Q(const std::string& text) { return QString::fromStdString(text); }
int Language() { return Fundamentals::LanguageIndex.load(); }

// Each device has its own pair of keys, so its dialog reopens where that device's dialog was last
// closed. A kind without a case shares the mount's.
std::pair<std::string, std::string> PositionKeys(CommunicationDevice kind) {
  switch (kind) {
    case CommunicationDevice::Dome:
      return {"FormDomePortSettingsX", "FormDomePortSettingsY"};
    case CommunicationDevice::Focuser:
      return {"FormFocuserRotatorPortSettingsX", "FormFocuserRotatorPortSettingsY"};
    case CommunicationDevice::FilterWheel:
      return {"FormFilterWheelPortSettingsX", "FormFilterWheelPortSettingsY"};
    default:
      return {"FormMountPortSettingsX", "FormMountPortSettingsY"};
  }
}

}  // namespace

PortSettings::PortSettings(CommunicationDevice kind) : kind_(kind) {
  std::tie(positionKeyX_, positionKeyY_) = PositionKeys(kind);
  forms::BuildDesignerLayout(*this, kLayout);
  radioButtonCOM_ = &forms::FindControl<forms::RadioButton>(*this, "radioButtonCOM");
  radioButtonNET_ = &forms::FindControl<forms::RadioButton>(*this, "radioButtonNET");
  comboBoxCOM_ = &forms::FindControl<forms::ComboBox>(*this, "comboBoxCOM");
  comboBoxNET_ = &forms::FindControl<forms::ComboBox>(*this, "comboBoxNET");
  comboBoxLanguage_ = &forms::FindControl<forms::ComboBox>(*this, "comboBoxLanguage");
  const char* segmentNames[4] = {"maskedTextBoxIP1", "maskedTextBoxIP2", "maskedTextBoxIP3", "maskedTextBoxIP4"};
  for (int i = 0; i < 4; ++i) segments_[i] = &forms::FindControl<forms::MaskedTextBox>(*this, segmentNames[i]);
  maskedTextBoxSocket_ = &forms::FindControl<forms::MaskedTextBox>(*this, "maskedTextBoxSocket");
  buttonPortOK_ = &forms::FindControl<forms::Button>(*this, "buttonPortOK");
  for (const char* hidden : {"comboBoxNET", "labelNET", "maskedTextBoxIP1", "maskedTextBoxIP2", "maskedTextBoxIP3",
                             "maskedTextBoxIP4", "labelSocket", "maskedTextBoxSocket"}) {
    forms::FindControl<QWidget>(*this, hidden).setVisible(false);
  }
  SetClientSize(524, 261);
  SetMaximizeBox(false);
  SetShowIcon(true);
  setObjectName(QStringLiteral("PortSettings"));
  comboBoxLanguage_->Items().AddRange({forms::AstrovaneItemCollection::ItemText(texts::kLanguageItems[0]),
                                       forms::AstrovaneItemCollection::ItemText(texts::kLanguageItems[1])});
  SetAcceptButton(buttonPortOK_);

  comboBoxCOM_->DropDown.Add([this](forms::ComboBox&, const forms::EventArgs&) { comboBoxCOM_DropDown(); });
  comboBoxCOM_->DropDownClosed.Add([this](forms::ComboBox&, const forms::EventArgs&) { comboBoxCOM_DropDownClosed(); });
  // A port chosen with the keyboard counts like one picked from the list.
  comboBoxCOM_->SelectedIndexChanged.Add([this](forms::ComboBox&, const forms::EventArgs&) {
    // A refill changes the selection as well; without this check it would be taken for the user's
    // choice.
    if (filling_) return;
    if (auto port = SelectedPort()) userChoice_ = std::move(*port);
  });
  QObject::connect(buttonPortOK_, &QAbstractButton::clicked, this, [this] { buttonPortOK_Click(); });
  radioButtonCOM_->CheckedChanged.Add([this](forms::RadioButton& button, const forms::EventArgs&) {
    // The event is raised for the button being switched off too, so only the one now checked
    // updates the controls.
    if (!button.IsChecked()) return;
    UpdateControlVisibility();
  });
  radioButtonNET_->CheckedChanged.Add([this](forms::RadioButton& button, const forms::EventArgs&) {
    if (!button.IsChecked()) return;
    UpdateControlVisibility();
  });
  comboBoxNET_->SelectedIndexChanged.Add([this](forms::ComboBox&, const forms::EventArgs&) { UpdateControlVisibility(); });
  comboBoxLanguage_->SelectedIndexChanged.Add(
      [this](forms::ComboBox&, const forms::EventArgs&) { comboBoxLanguage_SelectedIndexChanged(); });
  AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) {
    // The refresh timer asks for isOpen_ as its condition, so it is cleared before the rest of the
    // closing work.
    isOpen_ = false;
    Fundamentals::SaveFormPosition(*this, positionKeyX_, positionKeyY_);
    refreshTimer_.stop();
  });
  Load.Add([this](forms::Form&, const forms::EventArgs&) {
    Fundamentals::RestoreFormPosition(*this, positionKeyX_, positionKeyY_);
  });

  // The masks only shape the typing. Whether the numbers make an acceptable address is decided by
  // ValidateCustomAddress when OK is pressed.
  for (auto* box : segments_) {
    box->SetMask(QStringLiteral("000"));
    box->SetMaskMode(1);
  }
  maskedTextBoxSocket_->SetMask(QStringLiteral("00000"));
  maskedTextBoxSocket_->SetMaskMode(1);
  forms::ApplyFormTheme(*this);
  // Both flags are read by the timer's callbacks and must be set before it starts.
  isOpen_ = true;
  listRefreshEnabled_ = true;
  FillPortList();
  FillPresetList(ParsePreset(Fundamentals::GetCommunicationSetting(kind_, "EthernetPreset")));
  // Any language index other than 1 is shown as 0, and the direct call below stores the index
  // shown. That call also sets the texts when selecting the index raised no event.
  comboBoxLanguage_->SetSelectedIndex(Language() == 1 ? 1 : 0);
  comboBoxLanguage_SelectedIndexChanged();

  std::array<std::string, 4> stored;
  // The setting keys count from 1 and the array from 0: stored[0] comes from IPSegment1 and
  // stored[3] from IPSegment4.
  for (int i = 0; i < 4; ++i) stored[i] = Fundamentals::GetCommunicationSetting(kind_, "IPSegment" + std::to_string(i + 1));
  const CustomAddress address = StoredCustomAddress(stored, Fundamentals::GetCommunicationSetting(kind_, "Socket"),
                                                    Fundamentals::AdapterNetworkPreset().address);
  for (int i = 0; i < 4; ++i) segments_[i]->SetText(Q(SegmentFieldText(address.segments[i])));
  maskedTextBoxSocket_->SetText(Q(PortFieldText(address.port)));

  if (Fundamentals::UsesSocket(kind_)) {
    radioButtonNET_->SetChecked(true);
  } else {
    radioButtonCOM_->SetChecked(true);
  }
  // Settles the final state whichever button was checked. For a focuser or filter wheel whose
  // settings name a socket, it moves the choice back to the serial button.
  UpdateControlVisibility();

  forms::StartRefreshTimer(
      refreshTimer_, *this, 200,
      [this] {
        if (listRefreshEnabled_) FillPortList();
      },
      [this] { return isOpen_; });
}

PortSettings::~PortSettings() { refreshTimer_.stop(); }

bool PortSettings::IsNetworkKind() const { return kind_ == CommunicationDevice::Mount || kind_ == CommunicationDevice::Dome; }

// Translates the selected row into a port through itemPorts_, which runs parallel to the rows,
// because a row's caption can differ from the port name. Gives nullopt when nothing is selected.
std::optional<std::string> PortSettings::SelectedPort() const {
  const int index = comboBoxCOM_->SelectedIndex();
  if (index < 0 || index >= static_cast<int>(itemPorts_.size())) return std::nullopt;
  return itemPorts_[static_cast<std::size_t>(index)];
}

// Builds the captions the list should have now, compares them with those shown, and rebuilds the
// list only on a difference. The timer can therefore call it on each tick.
void PortSettings::FillPortList() {
  Fundamentals::RefreshSerialPortList();
  std::string stored = Fundamentals::GetCommunicationSetting(kind_, "COMPort");
  // A stored Bluetooth port is removed from the settings right here, without waiting for OK, and
  // is not passed on to the list as the stored port.
  if (Fundamentals::IsBluetoothPort(stored)) {
    Fundamentals::SetCommunicationSetting(kind_, "COMPort", "");
    stored.clear();
  }
  const std::vector<std::string> present = Fundamentals::SerialPortNames();
  const std::vector<std::string> ports = PortListPorts(present, stored);
  std::vector<std::string> items{texts::AutoDetection(Language())};
  // Row 0 is automatic detection, the next present.size() rows are ports found now, and later rows
  // get the absent caption. With two ports present, rows 1 and 2 show plain names and row 3 is
  // marked absent.
  for (std::size_t i = 1; i < ports.size(); ++i)
    items.push_back(i <= present.size() ? ports[i] : texts::AbsentPortItem(ports[i], Language()));
  // An unchanged list keeps its selection: nothing the user is doing in it is disturbed.
  bool same = comboBoxCOM_->Items().Count() == static_cast<int>(items.size()) && comboBoxCOM_->SelectedIndex() >= 0;
  // Captions are compared, not port names, so a port that changes from absent to present causes a
  // refill, and so does a new language.
  for (int i = 0; same && i < static_cast<int>(items.size()); ++i)
    same = comboBoxCOM_->Items()[i].toString().toStdString() == items[i];
  if (same) return;
  // Stays set across both the clearing and the new selection, since either can raise
  // SelectedIndexChanged and overwrite userChoice_, which the selection below still needs.
  filling_ = true;
  itemPorts_ = ports;
  comboBoxCOM_->Items().Clear();
  for (const auto& item : items) comboBoxCOM_->Items().Add(forms::AstrovaneItemCollection::ItemText(item));
  comboBoxCOM_->SetSelectedIndex(ChoosePortSelection(ports, stored, userChoice_));
  filling_ = false;
}

void PortSettings::FillPresetList(int index) {
  comboBoxNET_->Items().Clear();
  // Kinds without a network choice keep an empty preset list.
  if (!IsNetworkKind()) return;
  for (int i = 0; i < 3; ++i)
    comboBoxNET_->Items().Add(forms::AstrovaneItemCollection::ItemText(texts::PresetCaption(i, Language())));
  // A stored index outside 0 to 2, such as -1 or 3, selects the first preset.
  comboBoxNET_->SetSelectedIndex(index < 0 || index >= 3 ? 0 : index);
}

void PortSettings::SetCustomAddressVisible(bool visible) {
  for (const char* name : {"labelNET", "labelSocket", "maskedTextBoxIP1", "maskedTextBoxIP2", "maskedTextBoxIP3",
                           "maskedTextBoxIP4", "maskedTextBoxSocket", "label1", "label2", "label3"}) {
    forms::FindControl<QWidget>(*this, name).setVisible(visible);
  }
}

// Derives the visibility of the serial and network controls from the device kind, the checked
// button and the selected preset, so handlers call it after a change instead of showing controls
// themselves.
void PortSettings::UpdateControlVisibility() {
  if (!IsNetworkKind()) {
    // Checking the button raises its event, which enters this method again. That inner run finds
    // the button checked and goes no deeper.
    if (!radioButtonCOM_->IsChecked()) radioButtonCOM_->SetChecked(true);
    comboBoxCOM_->setVisible(true);
    radioButtonNET_->setVisible(false);
    comboBoxNET_->setVisible(false);
    SetCustomAddressVisible(false);
    return;
  }
  radioButtonNET_->setVisible(true);
  const bool network = radioButtonNET_->IsChecked();
  comboBoxCOM_->setVisible(!network);
  comboBoxNET_->setVisible(network);
  // The list has three entries, so only the last one, index 2, opens the address fields. OK tests
  // for the same index.
  SetCustomAddressVisible(network && comboBoxNET_->SelectedIndex() > 1);
}

void PortSettings::ApplyTexts() {
  const int language = Language();
  SetText(Q(texts::PortSettingsTitle(kind_, language)));
  radioButtonCOM_->setText(Q(texts::SerialChoice(language)));
  radioButtonNET_->setText(Q(texts::NetworkChoice(language)));
  forms::FindControl<forms::Label>(*this, "labelNET").SetText(Q(texts::AddressCaption(language)));
  forms::FindControl<forms::Label>(*this, "labelSocket").SetText(Q(texts::SocketCaption(language)));
}

// Stores the language before OK, so closing the dialog another way does not bring the old one
// back. The port captions are not rebuilt here; the next refill notices that they differ.
void PortSettings::comboBoxLanguage_SelectedIndexChanged() {
  const int index = comboBoxLanguage_->SelectedIndex();
  if (index < 0) return;
  Fundamentals::LanguageIndex = index;
  Fundamentals::SetSetting(true, "Language", num::FormatInt(index));
  // Remembered because FillPresetList clears the list to rebuild its captions, which would lose
  // the selected preset.
  const int preset = comboBoxNET_->SelectedIndex();
  ApplyTexts();
  FillPresetList(preset);
  UpdateControlVisibility();
}

// Holds back the timer's refills while the list is open; a rebuild would clear the rows the user
// is choosing from.
void PortSettings::comboBoxCOM_DropDown() { listRefreshEnabled_ = false; }

// The choice is kept in the dialog (the refills keep it selected) and stored by OK only: a list closed
// with Escape, or a dialog closed without OK, changes nothing.
void PortSettings::comboBoxCOM_DropDownClosed() {
  if (const auto port = SelectedPort(); port && Fundamentals::IsBluetoothPort(*port)) {
    if (!ShowBluetoothNotSupported()) return;
    userChoice_.reset();
    FillPortList();
  }
  // Refills stay off until this point, so the timer does not change the list while the Bluetooth
  // message is showing.
  listRefreshEnabled_ = true;
}

// Returns false when the dialog is gone by the time the message ends. A caller must then return at
// once without touching a member.
bool PortSettings::ShowBluetoothNotSupported() {
  const forms::FormAlive alive(*this);
  Fundamentals::ShowMessage(texts::ErrorCaption(Language()), texts::BluetoothNotSupported(Language()));
  return alive.Alive();
}

// Writes the choice to the device's settings: Type 1 for the network, 0 for a serial port. A
// refused address or a Bluetooth port returns before anything is written and without a dialog
// result, so the user can correct it.
void PortSettings::buttonPortOK_Click() {
  if (IsNetworkKind() && radioButtonNET_->IsChecked()) {
    // Index 2 is the typed address. For the other two presets the stored segments and socket are
    // left alone, so they are still there when the user returns to the typed address.
    if (comboBoxNET_->SelectedIndex() == 2) {
      std::array<std::string, 4> texts;
      for (int i = 0; i < 4; ++i) texts[i] = segments_[i]->GetText().toStdString();
      // Checked before anything is written: a refused address leaves the device as it was.
      const auto address = ValidateCustomAddress(texts, maskedTextBoxSocket_->GetText().toStdString());
      if (!address) {
        Fundamentals::ShowMessage(texts::ErrorCaption(Language()), texts::AddressOutOfRange(Language()));
        return;
      }
      Fundamentals::SetCommunicationSetting(kind_, "Type", "1");
      // Stores the numbers from the validated address, not the text as it was typed.
      for (int i = 0; i < 4; ++i)
        Fundamentals::SetCommunicationSetting(kind_, "IPSegment" + std::to_string(i + 1), num::FormatInt(address->segments[i]));
      Fundamentals::SetCommunicationSetting(kind_, "Socket", num::FormatInt(address->port));
    } else {
      Fundamentals::SetCommunicationSetting(kind_, "Type", "1");
    }
  } else {
    const std::string port = SelectedPort().value_or("");
    if (Fundamentals::IsBluetoothPort(port)) {
      if (!ShowBluetoothNotSupported()) return;
      userChoice_.reset();
      FillPortList();
      return;
    }
    Fundamentals::SetCommunicationSetting(kind_, "Type", "0");
    Fundamentals::SetCommunicationSetting(kind_, "COMPort", port);
  }
  // Runs for serial choices too, so a mount or dome switched to a serial port still remembers its
  // preset. Having no selection, index -1, is stored as 0.
  Fundamentals::SetCommunicationSetting(
      kind_, "EthernetPreset", IsNetworkKind() ? num::FormatInt(std::max(0, comboBoxNET_->SelectedIndex())) : "0");
  // Set last, so the settings are complete when the dialog reports OK.
  SetDialogResult(forms::DialogResult::OK);
}

}  // namespace astrovane::app
