/*
 * Runs the Main tab: the state and connect button of four devices, the language list, the Alpaca
 * host's state and the buttons that open other windows. The constructor builds the controls,
 * registers for connection changes, creates the relay and starts the status timer and the relay
 * last. Changes reported from other threads are posted to the UI thread, and the timer also
 * re-reads the states every 100 ms. Closing, closed and destructor all lead to Shutdown, which
 * takes effect once and stops the timer, the relay and the secondary windows.
 */
#include "app/MainPanel.h"

#include "app/AlpacaPortSettings.h"
#include "app/CommunicationStatistics.h"
#include "app/FirmwareInfo.h"
#include "app/MasterForm.h"
#include "app/PortSettings.h"
#include "app/ShowHint.h"
#include "app/WindowTexts.h"
#include "core/BackgroundTasks.h"
#include "core/FailureLog.h"
#include "core/Log.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/commands/DomeCommands.h"
#include "core/commands/MountCommands.h"
#include "core/host/AlpacaHostControl.h"
#include "core/link/CommunicationChannel.h"
#include "core/link/LinkState.h"
#include "core/link/Links.h"
#include "core/relay/MountStatus.h"
#include "forms/DesignerLayout.h"
#include "forms/ModelessWindows.h"
#include "forms/UiDispatcher.h"
#include "forms/WindowHelpers.h"
#include "forms/WindowLife.h"
#include "platform/Numbers.h"

namespace astrovane::app {
namespace {

// Names the group box in its own row and as the parent in the rows of its children, so both have
// to use the same text.
constexpr const char* kGroup = "groupBoxDeviceInformation";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A link being recovered counts as connected, so the button offers to disconnect and the user can
// end a reconnection that is under way.
bool ShowsConnected(CommunicationDevice device) {
  return Fundamentals::IsConnected(device) || Fundamentals::GetChannel(device).Recovering.load();
}

int Language() { return Fundamentals::LanguageIndex.load(); }

}  // namespace

// The captions are only starting texts: ApplyLanguage and RefreshConnectionStatus write them again
// in the language in force, the first time while the constructor runs.
const forms::DesignerControl MainPanel::kLayout[] = {
    forms::Row<&MainPanel::groupBoxDeviceInformation_>(kGroup, 10, 10, 560, 200, "Device Information", "设备信息"),
    forms::Row<&MainPanel::labelMount_>("labelMount", 20, 30, 59, 21, "Mount:", "赤道仪:", kGroup),
    forms::Row<&MainPanel::labelMountConnected_>("labelMountConnected", 180, 30, 103, 21, "Disconnected", "已断开", kGroup),
    forms::Row<&MainPanel::buttonMountPortSettings_>("buttonMountPortSettings", 300, 25, 240, 30, "Connect Mount", "连接赤道仪", kGroup),
    forms::Row<&MainPanel::labelDome_>("labelDome", 20, 70, 55, 21, "Dome:", "圆顶:", kGroup),
    forms::Row<&MainPanel::labelDomeConnected_>("labelDomeConnected", 180, 70, 103, 21, "Disconnected", "已断开", kGroup),
    forms::Row<&MainPanel::buttonDomePortSettings_>("buttonDomePortSettings", 300, 65, 240, 30, "Connect Dome", "连接圆顶", kGroup),
    forms::Row<&MainPanel::labelFocuserRotator_>("labelFocuserRotator", 20, 110, 125, 21, "Focuser/Rotator:", "调焦座/相机旋转器:", kGroup),
    forms::Row<&MainPanel::labelFocuserRotatorConnected_>("labelFocuserRotatorConnected", 180, 110, 103, 21, "Disconnected", "已断开", kGroup),
    forms::Row<&MainPanel::buttonFocuserRotatorPortSettings_>("buttonFocuserRotatorPortSettings", 300, 105, 240, 30,
                                                              "Connect Focuser/Rotator", "连接调焦座/相机旋转器", kGroup),
    forms::Row<&MainPanel::labelFilterWheel_>("labelFilterWheel", 20, 150, 96, 21, "Filter Wheel:", "滤镜轮:", kGroup),
    forms::Row<&MainPanel::labelFilterWheelConnected_>("labelFilterWheelConnected", 180, 150, 103, 21, "Disconnected", "已断开", kGroup),
    forms::Row<&MainPanel::buttonFilterWheelPortSettings_>("buttonFilterWheelPortSettings", 300, 145, 240, 30,
                                                           "Connect Filter Wheel", "连接滤镜轮", kGroup),
    forms::Row<&MainPanel::comboBoxLanguage_>("comboBoxLanguage", 10, 230, 120, 29),
    forms::Row<&MainPanel::labelAlpacaPort_>("labelAlpacaPort", 200, 230, 141, 21, "ASCOM Alpaca Port:", "ASCOM Alpaca端口:"),
    forms::Row<&MainPanel::labelAlpacaPortConnected_>("labelAlpacaPortConnected", 350, 230, 190, 21, "Disconnected", "已断开"),
    forms::Row<&MainPanel::buttonCommunicationStats_>("buttonCommunicationStats", 10, 270, 170, 30, "Communication Stats", "通讯统计"),
    forms::Row<&MainPanel::buttonAlpacaPortSettings_>("buttonAlpacaPortSettings", 200, 270, 170, 30, "Alpaca Port Settings", "Alpaca端口设置"),
    forms::Row<&MainPanel::buttonAlpacaRetry_>("buttonAlpacaRetry", 390, 270, 150, 30, "Retry Alpaca", "重试Alpaca"),
    forms::Row<&MainPanel::pictureBoxASCOMLogo_>("pictureBoxASCOMLogo", 520, 300, 48, 56),
    forms::Row<&MainPanel::buttonFirmwareInfo_>("buttonFirmwareInfo", 10, 320, 170, 30, "Firmware Info", "固件信息"),
};

// Returns a reference to one shared function, so assigning another one changes the dialog for
// later clicks. The form it makes passes to ShowModalDialog, which disposes and releases it.
std::function<forms::Form*(CommunicationDevice)>& MainPanel::DialogFactory() {
  static std::function<forms::Form*(CommunicationDevice)> factory = [](CommunicationDevice device) -> forms::Form* {
    return new PortSettings(device);
  };
  return factory;
}

MainPanel::MainPanel(MasterForm* masterForm, const std::atomic<bool>* closingWithoutQuestion)
    : master_(masterForm), closingWithoutQuestion_(closingWithoutQuestion) {
  InitializeComponent();
  current::SetMainPanelForm(this);
  // Raised on link threads, possibly while this tab goes away: the handler holds only a guarded pointer
  // made here on the UI thread and leaves every use of it to the UI thread.
  const QPointer<MainPanel> guarded(this);
  connectionHandler_ = Fundamentals::AddConnectionStateChangedHandler([guarded](CommunicationDevice device, bool connected) {
    // StateLabel and ConnectButton mask the device with & 3, so a value of 4 would land on the
    // mount's controls. Larger values are therefore dropped here.
    if (static_cast<int>(device) > 3) return;
    QPointer<MainPanel> self = guarded;
    // The pointer is tested inside the posted call and not before it, because the tab can go away
    // between the posting and the run.
    forms::UiDispatcher::Post([self, device, connected] {
      if (self && !self->IsDisposed()) self->UpdateConnectionState(device, connected);
    });
  });
  ApplyColorScheme();
  ready_ = true;
  closing_ = 0;
  windowCloseRequested_ = false;

  // The relay reaches this tab only through these hooks. Each one just posts to the UI thread and
  // holds a guarded pointer, so the relay neither waits for the window nor keeps it alive.
  MountDomeRelayHooks hooks;
  QPointer<MainPanel> self(this);
  hooks.updateMountConnectionState = [self](bool connected) {
    forms::UiDispatcher::Post([self, connected] {
      if (self && !self->IsDisposed()) self->UpdateConnectionState(CommunicationDevice::Mount, connected);
    });
  };
  hooks.updateDomeConnectionState = [self](bool connected) {
    forms::UiDispatcher::Post([self, connected] {
      if (self && !self->IsDisposed()) self->UpdateConnectionState(CommunicationDevice::Dome, connected);
    });
  };
  hooks.closeApplicationWindow = [self] {
    forms::UiDispatcher::Post([self] {
      if (self) self->CloseApplicationWindow();
    });
  };
  relay_ = std::make_unique<MountDomeRelay>(std::move(hooks));
  // 99 matches no entry of the language list, so the RefreshConnectionStatus call below sees a
  // difference and writes all texts once.
  lastAppliedLanguage_ = 99;
  auto& language = *comboBoxLanguage_;
  // Selected before the handler is added, so showing the current language at start doesn't write
  // the setting back.
  language.SetSelectedIndex(Language() == 1 ? 1 : 0);
  language.SelectedIndexChanged.Add([this](forms::ComboBox& box, const forms::EventArgs&) {
    // followingLanguage_ is set while ApplyLanguage moves the selection itself; a negative index
    // means that nothing is selected. Neither is a choice by the user.
    if (followingLanguage_ || box.SelectedIndex() < 0) return;
    // Stored before ApplyLanguage runs, since that reads the language from here and not from the
    // list.
    Fundamentals::LanguageIndex = box.SelectedIndex();
    Fundamentals::SetSetting(true, "Language", num::FormatInt(box.SelectedIndex()));
    ApplyLanguage();
  });

  relay_->ApplyStartupValues();
  RefreshConnectionStatus();
  relay_->ReadConnectedDevices();
  Fundamentals::SetSetting("AstrovaneReady", "1");
  Fundamentals::CountExternalLaunch(Fundamentals::MountStore());
  // The refresh re-arms itself after each tick, so ticks never pile up.
  statusTimer_.setSingleShot(true);
  statusTimer_.setInterval(100);
  QObject::connect(&statusTimer_, &QTimer::timeout, this, [this] { OnStatusTimerTick(); });
  statusTimer_.start();
  relay_->Start();
}

// Covers a panel deleted without having been closed; after a normal close Shutdown returns at
// once.
MainPanel::~MainPanel() { Shutdown(); }

void MainPanel::InitializeComponent() {
  forms::DesignerLayoutBuilder(*this).Build(kLayout, *this);
  // Hidden until UpdateAlpacaStatus finds the host not running.
  buttonAlpacaRetry_->setVisible(false);
  auto& language = *comboBoxLanguage_;
  // The index of an item is the value stored as the language, so the order of the two items is
  // part of the stored setting: 1 is Chinese.
  language.Items().AddRange({forms::AstrovaneItemCollection::ItemText(texts::kLanguageItems[0]),
                             forms::AstrovaneItemCollection::ItemText(texts::kLanguageItems[1])});
  SetClientSize(584, 381);
  setObjectName(QStringLiteral("MainPanel"));
  SetShowIcon(true);
  ApplyToHost();
  SetText(QStringLiteral("Velsant Astrovane X.Y"));

  const CommunicationDevice devices[4] = {CommunicationDevice::FilterWheel, CommunicationDevice::Focuser,
                                          CommunicationDevice::Dome, CommunicationDevice::Mount};
  for (CommunicationDevice device : devices) {
    QObject::connect(&ConnectButton(device), &QAbstractButton::clicked, this,
                     [this, device] { ConnectButtonClick(device); });
  }
  // The statistics and firmware windows keep themselves single and modeless; the port dialog is modal.
  QObject::connect(buttonCommunicationStats_, &QAbstractButton::clicked, this,
                   [] { CommunicationStatistics::ShowOrActivate(); });
  QObject::connect(buttonFirmwareInfo_, &QAbstractButton::clicked, this, [] { FirmwareInfo::ShowOrActivate(); });
  QObject::connect(buttonAlpacaPortSettings_, &QAbstractButton::clicked, this, [this] {
    // The dialog runs its own event loop, in which this tab may be closed and freed. Its members
    // may be touched afterwards only if alive still holds.
    const forms::FormAlive alive(*this);
    ShowModalDialog([] { return new AlpacaPortSettings(); });
    if (alive) UpdateAlpacaStatus(Fundamentals::IsAlpacaHostRunning());
  });
  QObject::connect(buttonAlpacaRetry_, &QAbstractButton::clicked, this, [this] {
    Fundamentals::RetryAlpacaHost();
    // Shows the state right after the retry. A host that comes up later is picked up by the
    // timer's next refresh.
    UpdateAlpacaStatus(Fundamentals::IsAlpacaHostRunning());
  });
  AddFormClosing([this](forms::Form&, forms::FormClosingEventArgs& e) { MainPanel_FormClosing(e); });
  AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) { MainPanel_FormClosed(); });
  Load.Add([this](forms::Form&, const forms::EventArgs&) {
    Fundamentals::RestoreFormPosition(*this, "FormMainPanelX", "FormMainPanelY");
  });
}

// The array follows the values of CommunicationDevice: mount 0, dome 1, focuser 2, filter wheel 3.
// The mask keeps the index inside the array for any other value.
forms::Label& MainPanel::StateLabel(CommunicationDevice device) {
  forms::Label* const labels[4] = {labelMountConnected_, labelDomeConnected_, labelFocuserRotatorConnected_,
                                   labelFilterWheelConnected_};
  return *labels[static_cast<int>(device) & 3];
}

// Needs the same order as StateLabel, or a click would act on a different device from the one its
// row names.
forms::Button& MainPanel::ConnectButton(CommunicationDevice device) {
  forms::Button* const buttons[4] = {buttonMountPortSettings_, buttonDomePortSettings_,
                                     buttonFocuserRotatorPortSettings_, buttonFilterWheelPortSettings_};
  return *buttons[static_cast<int>(device) & 3];
}

void MainPanel::RefreshConnectionStatus() {
  if (!forms::UiDispatcher::IsUiThread()) {
    QPointer<MainPanel> self(this);
    forms::UiDispatcher::Post([self] {
      if (self && !self->IsDisposed()) self->RefreshConnectionStatus();
    });
    return;
  }
  // The states are read once, before any text is written, so that the label and the button of a
  // device agree even if its link changes during the refresh.
  bool shown[4];
  for (auto device : kAllDevices) shown[static_cast<int>(device)] = ShowsConnected(device);
  if (lastAppliedLanguage_ != Language()) ApplyLanguage();
  for (auto device : kAllDevices) {
    StateLabel(device).SetText(Q(texts::ConnectionState(shown[static_cast<int>(device)], Language())));
  }
  // Has to follow ApplyLanguage, which words the buttons by the connected flags alone. Without
  // this pass a link being recovered would keep the caption of a disconnected one after a language
  // change.
  for (auto device : kAllDevices) UpdateButtonText(device, shown[static_cast<int>(device)]);
  UpdateAlpacaStatus(Fundamentals::IsAlpacaHostRunning());
  ApplyColorScheme();
}

void MainPanel::ApplyLanguage() {
  const int language = Language();
  // Another window may have switched the language: the list shows the one in force, so that choosing
  // the other one is always a change.
  auto& list = *comboBoxLanguage_;
  const int item = language == 1 ? 1 : 0;
  if (list.SelectedIndex() != item) {
    // Setting the index raises SelectedIndexChanged, whose handler would store the setting and
    // call this method again; the flag makes it return.
    followingLanguage_ = true;
    list.SetSelectedIndex(item);
    followingLanguage_ = false;
  }
  SetText(Q(texts::MainTitle(language)));
  auto& group = *groupBoxDeviceInformation_;
  group.SetHeader(Q(texts::DeviceInformation(language)));
  group.UpdateColors();
  labelMount_->SetText(Q(texts::MountLabel(language, SharedMountStatus().AltAzimuthMount.load())));
  labelDome_->SetText(Q(texts::DomeLabel(language)));
  labelFocuserRotator_->SetText(Q(texts::FocuserRotatorLabel(language)));
  labelFilterWheel_->SetText(Q(texts::FilterWheelLabel(language)));
  for (auto device : kAllDevices) UpdateButtonText(device, false);
  buttonCommunicationStats_->SetText(Q(texts::CommunicationStats(language)));
  buttonFirmwareInfo_->SetText(Q(texts::FirmwareInfo(language)));
  labelAlpacaPort_->SetText(Q(texts::AlpacaPortLabel(language)));
  buttonAlpacaPortSettings_->SetText(Q(texts::AlpacaPortSettings(language)));
  buttonAlpacaRetry_->SetText(Q(texts::AlpacaRetry(language)));
  UpdateButtonText(CommunicationDevice::Mount, Fundamentals::MountConnected.load());
  UpdateButtonText(CommunicationDevice::Dome, Fundamentals::DomeConnected.load());
  UpdateButtonText(CommunicationDevice::Focuser, Fundamentals::FocuserConnected.load());
  UpdateButtonText(CommunicationDevice::FilterWheel, Fundamentals::FilterWheelConnected.load());
  UpdateAlpacaStatus(Fundamentals::IsAlpacaHostRunning());
  // Recorded so that the next refresh finds no difference and skips this work until the language
  // changes again.
  lastAppliedLanguage_ = language;
  // The window around the tabs has its own title and tab captions, so it gets the title just set
  // here and renews its tabs.
  if (MasterForm* master = Master()) {
    master->SetText(Text());
    master->ApplyTabTexts();
  }
}

void MainPanel::UpdateButtonText(CommunicationDevice device, bool connected) {
  auto& button = ConnectButton(device);
  // Runs with every status refresh: an unchanged caption is left alone, so an idle window does not
  // repaint its buttons ten times a second.
  const QString text = Q(texts::ConnectButton(device, connected, Language()));
  if (button.GetText() == text) return;
  button.SetText(text);
  button.UpdateContent();
}

void MainPanel::UpdateConnectionState(CommunicationDevice device, bool connected) {
  if (!forms::UiDispatcher::IsUiThread()) {
    QPointer<MainPanel> self(this);
    forms::UiDispatcher::Post([self, device, connected] {
      if (self && !self->IsDisposed()) self->UpdateConnectionState(device, connected);
    });
    return;
  }
  StateLabel(device).SetText(Q(texts::ConnectionState(connected, Language())));
  UpdateButtonText(device, connected);
  ApplyColorScheme();
  // The timer's refresh renews only texts and colours. The device's tab is given or withdrawn
  // here, so a real change of the connection has to pass through this method.
  if (MasterForm* master = Master()) master->SetTabEnabled(device, connected);
}

void MainPanel::UpdateAlpacaStatus(bool running) {
  labelAlpacaPortConnected_->SetText(Q(texts::AlpacaStatus(running, Fundamentals::GetAlpacaPort(), Language())));
  buttonAlpacaRetry_->setVisible(!running);
}

void MainPanel::ConnectButtonClick(CommunicationDevice device) {
  // The same test that words the button in the refresh, so a click on a recovering link ends it
  // and doesn't open the dialog.
  if (ShowsConnected(device)) {
    Fundamentals::DisconnectByUser(device);
    UpdateConnectionState(device, false);
    return;
  }
  const forms::FormAlive alive(*this);
  const auto result = ShowModalDialog([device] { return DialogFactory()(device); });
  // A Main tab closed while its dialog was open (a restart, a stop) connects nothing.
  if (!alive || result != forms::DialogResult::OK) return;
  Fundamentals::ConnectByUser(device);
  // Success is read from the link state after the attempt. A failed attempt still updates the
  // label, the button and the tab before the method returns.
  const bool connected = Fundamentals::IsConnected(device);
  UpdateConnectionState(device, connected);
  if (!connected) return;
  if (device == CommunicationDevice::Mount) {
    MountDomeRelay::ApplyMountModelCapabilities();
    // Cleared before the firmware is asked for, so a finding about the mount connected earlier
    // doesn't stay, and one that follows from the new reply isn't wiped.
    SharedMountStatus().MountFirmwareOutdated = false;
    MountDomeRelay::QueueMountCommand(mountcmd::GetMainboardFirmware(), mountcmd::kFirmwareReplyLength);
    MountDomeRelay::QueueMountCommand(mountcmd::GetAxisBoardFirmware(), mountcmd::kFirmwareReplyLength);
  } else if (device == CommunicationDevice::Dome) {
    SharedMountStatus().DomeFirmwareOutdated = false;
    MountDomeRelay::SendDomeCommand(domecmd::GetFirmware(), domecmd::kFirmwareReplyLength);
    // Read again after the firmware request, in case the link was lost during that exchange.
    UpdateConnectionState(device, Fundamentals::DomeConnected.load());
  }
}

// Shows one dialog at a time and owns the form the factory makes; the caller gets only the result.
// While a dialog is open, a further request brings that one to the front and returns Cancel, so
// callers treat it like a dialog the user dismissed.
forms::DialogResult MainPanel::ShowModalDialog(const std::function<forms::Form*()>& factory) {
  if (ActivateOpenDialog()) return forms::DialogResult::Cancel;
  int expected = 0;
  // Covers the time in which a dialog is being made but openDialog_ isn't set yet, when the first
  // ActivateOpenDialog call still finds nothing.
  if (!dialogBusy_.compare_exchange_strong(expected, 1)) {
    ActivateOpenDialog();
    return forms::DialogResult::Cancel;
  }
  // Starts as Cancel, so an exception from the factory or the display makes the caller do nothing.
  forms::DialogResult result = forms::DialogResult::Cancel;
  // A guarded pointer, because the dialog may be deleted while its event loop runs; the clean-up
  // below is then skipped.
  QPointer<forms::Form> dialog;
  try {
    dialog = factory();
    openDialog_ = dialog;
    forms::Form* owner = Master();
    result = forms::Form::ShowDialog(*dialog, owner ? static_cast<forms::Form*>(owner) : this);
  } catch (...) {
    Fundamentals::WriteLog("ERROR: The dialog could not be shown.");
  }
  if (openDialog_ == dialog) openDialog_ = nullptr;
  dialogBusy_.exchange(0);
  if (dialog) {
    // Has its own try, so a failing disposal is logged but doesn't lose the result the user gave.
    try {
      if (!dialog->IsDisposed()) dialog->Dispose();
      Fundamentals::ClearFailure("Main tab dialog disposal");
    } catch (...) {
      Fundamentals::LogFailure("Main tab dialog disposal");
    }
    forms::ReleaseLater(dialog);
  }
  return result;
}

// True means that a dialog is open and now in front. A reference to a disposed one is dropped, so
// it can't block the next dialog.
bool MainPanel::ActivateOpenDialog() {
  if (openDialog_ && !openDialog_->IsDisposed()) {
    forms::BringToFront(*openDialog_);
    return true;
  }
  openDialog_ = nullptr;
  return false;
}

// Gives null when there is no window, or when it is being disposed and this tab no longer sits
// inside it. Callers have to test for that: CloseApplicationWindow then closes this form, and
// ShowModalDialog takes this form as owner.
MasterForm* MainPanel::Master() const {
  if (!master_ || !master_->IsDisposed()) return master_;
  // A window being disposed is still the owner while its Main page holds the tab.
  for (const QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
    if (parent == master_) return master_;
  }
  return nullptr;
}

// The program's colours are set first and then read back for this form and its direct children, so
// the order can't be turned round. The scheme flag gives red on black; without it the colours are
// green on dark purple.
void MainPanel::ApplyColorScheme() {
  Fundamentals::SetDarkTitleBar(GetHandle(), Fundamentals::ColorScheme.load());
  if (Fundamentals::ColorScheme.load()) {
    Fundamentals::SetProgramColors(forms::Color::FromArgb(0xFFFF0000), forms::Color::Black());
  } else {
    Fundamentals::SetProgramColors(forms::Color::FromArgb(0xFF00FF00), forms::Color::FromArgb(0xFF400040));
  }
  SetForeColor(Fundamentals::ProgramForeColor());
  SetBackColor(Fundamentals::ProgramBackColor());
  for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) Fundamentals::ApplyColors(control);
}

void MainPanel::OnLoad(const forms::EventArgs&) { OnDpiChanged(forms::DpiChangedEventArgs{}); }

void MainPanel::OnDpiChanged(const forms::DpiChangedEventArgs&) {
  int dpi = GetDeviceDpi();
  // A DPI that can't be used counts as 96. When the DPI is the one last handled, the logo file
  // isn't loaded again.
  if (dpi <= 0) dpi = 96;
  if (dpi == lastDpi_) return;
  lastDpi_ = dpi;
  ReloadAscomLogo();
}

void MainPanel::ReloadAscomLogo() {
  try {
    const forms::Picture logo = Fundamentals::LoadPicture("ASCOM.png");
    // An empty picture leaves the image as it is, and so does an exception; a missing logo doesn't
    // stop the window.
    if (logo.IsNull()) return;
    pictureBoxASCOMLogo_->SetImage(logo);
    Fundamentals::ClearFailure("ASCOM logo");
  } catch (...) {
    Fundamentals::LogFailure("ASCOM logo");
  }
}

void MainPanel::OnStatusTimerTick() {
  // Returning here leaves the single-shot timer stopped, so a tick that arrives during closing is
  // the last one.
  if (!ready_.load() || closing_.load() != 0) return;
  // Link work whose thread the system refused (a reconnection loop) starts once it may have one.
  Fundamentals::RetryKeptBackgroundTasks();
  RefreshConnectionStatus();
  // Tested again, because the tab may have begun to close during the work above, and Shutdown's
  // stop must not be undone.
  if (ready_.load() && closing_.load() == 0) statusTimer_.start();
}

void MainPanel::CloseApplicationWindow() {
  if (!forms::UiDispatcher::IsUiThread()) {
    QPointer<MainPanel> self(this);
    forms::UiDispatcher::Post([self] {
      if (self) self->CloseApplicationWindow();
    });
    return;
  }
  // The exchange lets the first request through and drops the following ones, so several callers
  // lead to one Close.
  if (windowCloseRequested_.exchange(true)) return;
  if (MasterForm* master = Master()) {
    master->Close();
  } else {
    Close();
  }
}

void MainPanel::MainPanel_FormClosing(forms::FormClosingEventArgs& e) {
  // A restart asks nothing and leaves the shut-down to MainPanel_FormClosed.
  if (Fundamentals::RestartRequested.load()) return;
  // No count at all (no store) means no client either.
  const std::string clients = Fundamentals::GetSetting("ASCOMConnections");
  // Without a flag to consult, the close counts as an ordinary one and the question may be asked.
  const bool stopping = closingWithoutQuestion_ && closingWithoutQuestion_->load();
  // The count is compared as text: "2" asks, while "0" and an empty text go straight to Shutdown.
  if (!stopping && clients != "0" && !clients.empty()) {
    const int language = Language();
    const forms::FormAlive alive(*this);
    const auto question = Fundamentals::AskQuestion(texts::QuitWarningCaption(language), texts::QuitWarningText(language));
    // Closed meanwhile (a restart): its own closing has done the rest.
    if (!alive) return;
    // Only an explicit Cancel keeps the window open; any other outcome goes on to Shutdown.
    if (question->TryGet() == ui::kAnswerCancel) {
      e.Cancel = true;
      return;
    }
  }
  Shutdown();
}

void MainPanel::MainPanel_FormClosed() {
  // Together with closing_ this keeps the status timer from being started again. The position is
  // saved before Shutdown takes the rest down.
  ready_ = false;
  Fundamentals::SaveFormPosition(*this, "FormMainPanelX", "FormMainPanelY");
  Shutdown();
}

void MainPanel::Shutdown() {
  // Closing, closed and the destructor all come here; the exchange lets the first one do the work.
  // The value also tells OnStatusTimerTick to stop.
  if (closing_.exchange(1) != 0) return;
  try {
    // Closing the dialog ends its nested event loop, so the click handler waiting in
    // ShowModalDialog can return. A failure is logged and the steps below still run.
    if (openDialog_ && !openDialog_->IsDisposed()) openDialog_->Close();
    Fundamentals::ClearFailure("Main tab dialog close");
  } catch (...) {
    Fundamentals::LogFailure("Main tab dialog close");
  }
  // No new change is reported after this. Calls already posted are caught by the guarded pointer
  // they carry.
  Fundamentals::RemoveConnectionStateChangedHandler(connectionHandler_);
  // Cleared only while it still names this panel, so a newer one that has registered itself keeps
  // its entry.
  if (current::MainPanelForm() == this) current::SetMainPanelForm(nullptr);
  statusTimer_.stop();
  // The relay's own shut-down answers an open Sun question, joins its thread, then releases the queue
  // and the pulse holder.
  if (relay_) relay_->Shutdown();
  try {
    CommunicationStatistics::CloseWindow();
    FirmwareInfo::CloseWindow();
    Fundamentals::ClearFailure("Main tab window close");
  } catch (...) {
    Fundamentals::LogFailure("Main tab window close");
  }
}

}  // namespace astrovane::app
