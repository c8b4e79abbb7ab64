#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "forms/Form.h"
#include "mount/MountMechanicalZeroPositionCorrection.h"
#include "mount/MountPanelBasicInformation.h"
#include "mount/MountPanelMotion.h"
#include "mount/MountPanelPark.h"
#include "mount/MountPanelStatus.h"
#include "mount/MountPanelSync.h"
#include "mount/MountPanelWindowMenu.h"
#include "mount/MountWindowOpeners.h"

class QTimer;

namespace astrovane::mount {

// The Mount tab: the live status of the mount, its date, time, site, tracking and hemisphere, manual
// motion, Sync to Target, park and the buttons that open the other mount windows. It never uses the
// mount link: it reads the shared mount status and queues commands for the relay. Each of these is a
// part of its own (mount/MountPanel*.cpp, with its controls' table); the tab builds them in one layout,
// keeps the state they share and runs the refresh.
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
  static int ParkWindowState() {
    return MountPanelWindowMenu::StatefulWindowState(MountWindowKind::Park, MountPanelWindowMenu::ParkWindowSeen);
  }
  static int SettingsWindowState() {
    return MountPanelWindowMenu::StatefulWindowState(MountWindowKind::Settings,
                                                     MountPanelWindowMenu::SettingsWindowSeen);
  }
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

  // The manual motion handlers as the mechanical zero position correction window takes them: it moves
  // the mount with this tab's state.
  static MountMechanicalZeroPositionCorrection::MotionHandlers ManualMotionHandlers() {
    return MountPanelMotion::Handlers();
  }

  // One refresh pass (posts itself to the UI thread when called elsewhere).
  void RefreshWindow();

  // The window of a kind, while it is open.
  static forms::Form* OpenWindow(MountWindowKind kind) { return OpenMountWindow(kind); }
  // Opens a window of a kind, or brings the open one forward (the menu's opener).
  void OpenOrActivate(MountWindowKind kind);

  // The tab's colours and fonts on every control (again when a window opens from it).
  void ApplyFormTheme();

 protected:
  void OnLoad(const forms::EventArgs& e) override;
  void OnDpiChanged(const forms::DpiChangedEventArgs& e) override;

 private:
  void InitializeComponent();
  void ApplyFontToControls();
  void ApplyLanguageTexts(bool chinese);

  void MountPanel_Load();
  void MountPanel_FormClosed();

  MountPanelStatus status_;
  MountPanelMotion motion_;
  MountPanelBasicInformation basicInformation_{*this};
  MountPanelWindowMenu windowMenu_{*this};
  MountPanelPark park_{windowMenu_};
  MountPanelSync sync_{*this};

  // The parts' tables as the layout built them, for the texts of each language.
  std::vector<std::span<const forms::DesignerControl>> layoutTables_;
  QTimer* RefreshTimer = nullptr;
  std::int32_t storedDpi_ = 0;
  bool closedDone_ = false;
};

}  // namespace astrovane::mount
