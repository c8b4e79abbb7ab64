#pragma once
#include <atomic>
#include <functional>
#include <memory>

#include <QPointer>
#include <QTimer>

#include "core/link/CommunicationDevice.h"
#include "core/relay/MountDomeRelay.h"
#include "forms/Button.h"
#include "forms/ComboBox.h"
#include "forms/DesignerLayout.h"
#include "forms/Form.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/PictureBox.h"

namespace astrovane::app {

class MasterForm;

// The Main tab: each device's state with its connect button, the Alpaca server's state, the language
// selector. It owns the mount/dome relay for as long as it is open.
class MainPanel : public forms::Form {
 public:
  // masterForm: the main window that holds the tab. closingWithoutQuestion (may be null): set while the
  // program closes its window because it was told to stop; closing then asks nothing.
  explicit MainPanel(MasterForm* masterForm, const std::atomic<bool>* closingWithoutQuestion = nullptr);
  ~MainPanel() override;

  // The periodic refresh (any thread: posts itself to the UI thread).
  void RefreshConnectionStatus();
  void ApplyLanguage();
  void UpdateConnectionState(CommunicationDevice device, bool connected);
  void UpdateButtonText(CommunicationDevice device, bool connected);
  void UpdateAlpacaStatus(bool running);
  // Shows one dialog of the Main tab at a time; Cancel (2) when one is open already.
  forms::DialogResult ShowModalDialog(const std::function<forms::Form*()>& factory);
  bool ActivateOpenDialog();
  // The main window that holds the tab; null once it is gone, or disposed and no longer holding the tab.
  MasterForm* Master() const;
  void ApplyColorScheme();
  // Closes the main window (any thread; once per Main tab).
  void CloseApplicationWindow();
  // Stops the timers and the relay and releases them; once.
  void Shutdown();

  bool IsReady() const { return ready_.load(); }
  bool IsShutDown() const { return closing_.load() != 0; }
  forms::Form* OpenDialog() const { return openDialog_; }
  MountDomeRelay* Relay() const { return relay_.get(); }

  // The dialog each connect button opens; the connection dialog unless a test replaces it.
  static std::function<forms::Form*(CommunicationDevice)>& DialogFactory();

 protected:
  void OnLoad(const forms::EventArgs& e) override;
  void OnDpiChanged(const forms::DpiChangedEventArgs& e) override;

 private:
  void InitializeComponent();
  void ConnectButtonClick(CommunicationDevice device);
  void OnStatusTimerTick();
  void ReloadAscomLogo();
  void MainPanel_FormClosing(forms::FormClosingEventArgs& e);
  void MainPanel_FormClosed();
  forms::Label& StateLabel(CommunicationDevice device);
  forms::Button& ConnectButton(CommunicationDevice device);

  static const forms::DesignerControl kLayout[];
  forms::GroupBox* groupBoxDeviceInformation_ = nullptr;
  forms::Label* labelMount_ = nullptr;
  forms::Label* labelMountConnected_ = nullptr;
  forms::Button* buttonMountPortSettings_ = nullptr;
  forms::Label* labelDome_ = nullptr;
  forms::Label* labelDomeConnected_ = nullptr;
  forms::Button* buttonDomePortSettings_ = nullptr;
  forms::Label* labelFocuserRotator_ = nullptr;
  forms::Label* labelFocuserRotatorConnected_ = nullptr;
  forms::Button* buttonFocuserRotatorPortSettings_ = nullptr;
  forms::Label* labelFilterWheel_ = nullptr;
  forms::Label* labelFilterWheelConnected_ = nullptr;
  forms::Button* buttonFilterWheelPortSettings_ = nullptr;
  forms::ComboBox* comboBoxLanguage_ = nullptr;
  forms::Label* labelAlpacaPort_ = nullptr;
  forms::Label* labelAlpacaPortConnected_ = nullptr;
  forms::Button* buttonCommunicationStats_ = nullptr;
  forms::Button* buttonAlpacaPortSettings_ = nullptr;
  forms::Button* buttonAlpacaRetry_ = nullptr;
  forms::PictureBox* pictureBoxASCOMLogo_ = nullptr;
  forms::Button* buttonFirmwareInfo_ = nullptr;

  QPointer<MasterForm> master_;
  const std::atomic<bool>* closingWithoutQuestion_ = nullptr;
  std::unique_ptr<MountDomeRelay> relay_;
  QTimer statusTimer_;
  std::int64_t connectionHandler_ = 0;
  std::atomic<bool> ready_{true};
  std::atomic<int> closing_{0};
  std::atomic<int> dialogBusy_{0};
  QPointer<forms::Form> openDialog_;
  int lastAppliedLanguage_ = 99;
  // Set while the language list is moved to the language in force (not the user's choice).
  bool followingLanguage_ = false;
  int lastDpi_ = 0;
  std::atomic<bool> windowCloseRequested_{false};
};

}  // namespace astrovane::app
