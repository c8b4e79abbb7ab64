#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

#include <QPointer>
#include <QString>

#include "forms/Form.h"
#include "mount/MountMechanicalZeroPositionCorrection.h"
#include "mount/MountPanelRules.h"
#include "mount/MountWindowOpeners.h"

class QTimer;

namespace astrovane::forms {
class Button;
class ButtonBase;
class CheckBox;
class ComboBox;
class GroupBox;
class Label;
class MaskedTextBox;
class TextBox;
}  // namespace astrovane::forms

namespace astrovane::mount {

// The Mount tab: the live status of the mount, its date, time, site, tracking and hemisphere, manual
// motion, Sync to Target, park and the buttons that open the other mount windows. It never uses the
// mount link: it reads the shared mount status and queues commands for the relay.
class MountPanel : public forms::Form {
 public:
  MountPanel();
  ~MountPanel() override;

  // ---- window statics (one Mount tab at a time); UI thread unless atomic
  static inline std::atomic<bool> IsOpen{false};
  // The guards of the windows the tab opens: whether one of the kind is open, as the window registry
  // keeps it.
  static bool PoleStarWindowOpen() { return OpenWindow(MountWindowKind::PoleStar) != nullptr; }
  static bool CameraOpticsWindowOpen() { return OpenWindow(MountWindowKind::CameraOptics) != nullptr; }
  static bool SlewWindowOpen() { return OpenWindow(MountWindowKind::Slew) != nullptr; }
  static bool ZeroPositionWindowOpen() { return OpenWindow(MountWindowKind::ZeroPosition) != nullptr; }
  static bool PointingModelWindowOpen() { return OpenWindow(MountWindowKind::PointingModel) != nullptr; }
  static bool PreferencesWindowOpen() { return OpenWindow(MountWindowKind::Preferences) != nullptr; }
  static bool PecOrProFeaturesWindowOpen() {
    return OpenWindow(MountWindowKind::PeriodicErrorCorrection) || OpenWindow(MountWindowKind::ProFeatures);
  }
  static bool MechanicalZeroWindowOpen() { return OpenWindow(MountWindowKind::MechanicalZero) != nullptr; }
  // The park and mount settings windows: 0 none open, 1 open and not yet seen by the refresh (its
  // button stays disabled), 2 seen.
  static int ParkWindowState() { return StatefulWindowState(MountWindowKind::Park, ParkWindowSeen); }
  static int SettingsWindowState() { return StatefulWindowState(MountWindowKind::Settings, SettingsWindowSeen); }
  static inline bool KeepMovingOnRelease = false;
  static inline bool RateSelectionLive = true;
  static inline bool FollowMountRate = true;
  static inline std::int64_t RateDropDownTime = 0;
  static inline bool RateListUses4x = false;
  static inline bool HemisphereSelectionLive = true;
  static inline bool FollowMountHemisphere = false;
  static inline std::int64_t HemisphereDropDownTime = 0;
  static inline bool TrackingCheckLive = true;
  static inline std::int64_t TrackingClickTime = 0;
  static inline bool DstCheckLive = true;
  static inline std::int64_t DstClickTime = 0;
  static inline bool EditingBasicInformation = false;
  static inline int CaptionLanguage = 99;
  static inline std::atomic<std::int64_t> ZeroSearchStart{0};

  // How long the refresh leaves a control alone after the user touched it.
  static constexpr std::int64_t kFollowGuardMs = 2011;
  static constexpr std::int64_t kNeverMs = std::numeric_limits<std::int64_t>::max();
  // The refresh period; tests may shorten it before a panel is made.
  static inline int RefreshIntervalMs = 100;

  // ---- handlers shared with the mechanical zero position correction window
  static void buttonArrow_MouseDown(Arrow arrow);
  static void buttonArrow_MouseUp();
  static void buttonStop_Click();
  // Sends the rate of the shared centering-rate index while the selection is live (indexes 0..8 only).
  static void SendCenteringRate();
  static void comboBoxCenteringRate_DropDown();
  // Wires the nine motion buttons of a window (found by their designer names) to the handlers above.
  static void WireMotionButtons(QWidget& window);
  // Loads the nine pictures onto the motion buttons of a window; a missing picture changes nothing.
  static void LoadMotionButtonImages(QWidget& window);
  // The handlers above as the correction window takes them: it moves the mount with this tab's state.
  static MountMechanicalZeroPositionCorrection::MotionHandlers ManualMotionHandlers();

  // One refresh pass (posts itself to the UI thread when called elsewhere).
  void RefreshWindow();

  // The window of a kind, while it is open.
  static forms::Form* OpenWindow(MountWindowKind kind) { return OpenMountWindow(kind); }
  // Opens a window of a kind, or brings the open one forward (the menu's opener).
  void OpenOrActivate(MountWindowKind kind);

  // The rule of the "4x" entry on the current link state.
  static bool HasFourXCenteringRate();
  void FillCenteringRates(bool use4x);
  void UpdateCenteringRateList();

 protected:
  void OnLoad(const forms::EventArgs& e) override;
  void OnDpiChanged(const forms::DpiChangedEventArgs& e) override;

 private:
  void InitializeComponent();
  void ApplyFormTheme();
  void ApplyFontToControls();
  void ApplyLanguageTexts(bool chinese);
  void UpdatePecOrProFeaturesButton();
  void UpdateParkCountdown(std::int64_t now);
  void CheckMechanicalZeroPrompt(std::int64_t now);
  void SetEditMode(bool editing);
  void SetTextIfChanged(forms::TextBox& box, const QString& text);
  void SetButtonText(forms::Button& button, const QString& text);

  void MountPanel_Load();
  void MountPanel_FormClosed();
  void buttonMenuSlew_Click();
  void buttonZeroPosition_Click();
  void buttonMountSync_Click();
  void buttonPark_Click();
  void buttonCancelCountdown_Click();
  void buttonMountSettings_Click();
  void buttonCameraOpticsSettings_Click();
  void buttonPreferences_Click();
  void buttonPoleStar_Click();
  void buttonAdvancedModel_Click();
  void buttonPeriodicErrorCorrectionOrProFeatures_Click();
  void comboBoxCenteringRate_SelectedIndexChanged();
  void comboBoxCenteringRate_DropDownClosed();
  void comboBoxHemisphere_DropDown();
  void comboBoxHemisphere_SelectedIndexChanged();
  void comboBoxHemisphere_DropDownClosed();
  void buttonSetValues_Click();
  void buttonSyncTime_Click();
  void checkBoxTrackingEnabled_Click();
  void checkBoxDST_Click();

  // The park and mount settings windows: the button stays disabled until the refresh has seen the
  // window open.
  void OpenStatefulWindow(MountWindowKind kind, bool& seen, forms::Button& button);
  static int StatefulWindowState(MountWindowKind kind, bool seen) {
    return OpenWindow(kind) == nullptr ? 0 : seen ? 2 : 1;
  }
  static void CloseOpenWindows();
  // Opens the kind's window for this tab (or brings it forward); null when there is none.
  forms::Form* ShowFromTab(MountWindowKind kind);
  static inline bool ParkWindowSeen = false;
  static inline bool SettingsWindowSeen = false;

  forms::Label* labelSystemStatus = nullptr;
  forms::Label* labelMountModel = nullptr;
  forms::Label* labelMountModelValue = nullptr;
  forms::Label* labelGPS = nullptr;
  forms::Label* labelTrackingRate = nullptr;
  forms::GroupBox* groupBoxMountMotion = nullptr;
  forms::Button* buttonMenuSlew = nullptr;
  forms::Button* buttonZeroPosition = nullptr;
  forms::Button* buttonMountSync = nullptr;
  forms::GroupBox* groupBoxMiscellaneous = nullptr;
  forms::Button* buttonCameraOpticsSettings = nullptr;
  forms::Button* buttonPreferences = nullptr;
  forms::Button* buttonMountSettings = nullptr;
  forms::GroupBox* groupBoxManualMovement = nullptr;
  forms::ComboBox* comboBoxCenteringRate = nullptr;
  std::array<forms::Button*, 8> arrowButtons{};
  forms::Button* buttonStop = nullptr;
  forms::GroupBox* groupBoxCoordinates = nullptr;
  forms::Label* labelPier = nullptr;
  forms::TextBox* textBoxRA = nullptr;
  forms::TextBox* textBoxDec = nullptr;
  forms::TextBox* textBoxAltitude = nullptr;
  forms::TextBox* textBoxAzimuth = nullptr;
  forms::TextBox* textBoxLST = nullptr;
  forms::TextBox* textBoxPier = nullptr;
  forms::GroupBox* groupBoxBasicInformation = nullptr;
  forms::MaskedTextBox* maskedTextBoxDate = nullptr;
  forms::MaskedTextBox* maskedTextBoxTime = nullptr;
  forms::MaskedTextBox* maskedTextBoxTimeZone = nullptr;
  forms::MaskedTextBox* maskedTextBoxLatitude = nullptr;
  forms::MaskedTextBox* maskedTextBoxLongitude = nullptr;
  forms::ComboBox* comboBoxHemisphere = nullptr;
  forms::CheckBox* checkBoxTrackingEnabled = nullptr;
  forms::CheckBox* checkBoxDST = nullptr;
  forms::Button* buttonSetValues = nullptr;
  forms::Button* buttonSyncTime = nullptr;
  forms::GroupBox* groupBoxPark = nullptr;
  forms::Label* labelParkCountdown = nullptr;
  forms::Label* labelParkingTimer = nullptr;
  forms::Button* buttonPark = nullptr;
  forms::Button* buttonCancelCountdown = nullptr;
  forms::GroupBox* groupBoxAdvanceFeatures = nullptr;
  forms::Button* buttonPoleStar = nullptr;
  forms::Button* buttonAdvancedModel = nullptr;
  forms::Button* buttonPeriodicErrorCorrectionOrProFeatures = nullptr;

  QTimer* RefreshTimer = nullptr;
  std::int32_t storedDpi_ = 0;
  bool closedDone_ = false;
};

}  // namespace astrovane::mount
