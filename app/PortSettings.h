#pragma once
#include <optional>
#include <string>
#include <vector>

#include <QTimer>

#include "core/link/CommunicationDevice.h"
#include "forms/Button.h"
#include "forms/ComboBox.h"
#include "forms/Form.h"
#include "forms/Label.h"
#include "forms/MaskedTextBox.h"
#include "forms/RadioButton.h"

namespace astrovane::app {

// The connection dialog of one device: a serial port (or the automatic search), or for the mount and
// the dome a network preset or a custom address. OK stores the choice and ends with DialogResult OK.
class PortSettings : public forms::Form {
 public:
  explicit PortSettings(CommunicationDevice kind);
  ~PortSettings() override;

  CommunicationDevice DeviceKind() const { return kind_; }
  bool IsOpen() const { return isOpen_; }
  bool ListRefreshEnabled() const { return listRefreshEnabled_; }

  void FillPortList();
  void FillPresetList(int index);
  void UpdateControlVisibility();
  void SetCustomAddressVisible(bool visible);
  void ApplyTexts();

 private:
  void comboBoxCOM_DropDown();
  void comboBoxCOM_DropDownClosed();
  void buttonPortOK_Click();
  void comboBoxLanguage_SelectedIndexChanged();
  // The port of the selected item ("" for the automatic search); none while nothing is selected.
  std::optional<std::string> SelectedPort() const;
  // Shows the message; false when the dialog closed while it was open (nothing more to do then).
  bool ShowBluetoothNotSupported();
  bool IsNetworkKind() const;

  CommunicationDevice kind_;
  std::string positionKeyX_;
  std::string positionKeyY_;
  forms::RadioButton* radioButtonCOM_ = nullptr;
  forms::RadioButton* radioButtonNET_ = nullptr;
  forms::ComboBox* comboBoxCOM_ = nullptr;
  forms::ComboBox* comboBoxNET_ = nullptr;
  forms::ComboBox* comboBoxLanguage_ = nullptr;
  forms::MaskedTextBox* segments_[4] = {};
  forms::MaskedTextBox* maskedTextBoxSocket_ = nullptr;
  forms::Button* buttonPortOK_ = nullptr;
  QTimer refreshTimer_;
  bool isOpen_ = false;
  bool listRefreshEnabled_ = true;
  bool filling_ = false;
  // The port of each item of comboBoxCOM ("" for the automatic search).
  std::vector<std::string> itemPorts_;
  // The port the user picked in this dialog (keyboard or list; "" for the automatic search), kept across
  // the refills.
  std::optional<std::string> userChoice_;
};

class MountPortSettings : public PortSettings {
 public:
  MountPortSettings() : PortSettings(CommunicationDevice::Mount) {}
};

class DomePortSettings : public PortSettings {
 public:
  DomePortSettings() : PortSettings(CommunicationDevice::Dome) {}
};

}  // namespace astrovane::app
