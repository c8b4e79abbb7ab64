#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "forms/Form.h"
#include "mount/MountPanelBasicInformation.h"
#include "mount/MountPanelMotion.h"
#include "mount/MountPanelPark.h"
#include "mount/MountPanelStatus.h"
#include "mount/MountPanelSync.h"
#include "mount/MountPanelWindowMenu.h"

class QTimer;

namespace astrovane::mount {

// The Mount tab: the live status of the mount, its date, time, site, tracking and hemisphere, manual
// motion, Sync to Target, park and the buttons that open the other mount windows. It never uses the
// mount link: it reads the shared mount status and queues commands for the relay. Each of these is a
// part of its own (mount/MountPanel*.cpp, with its controls' table and the state only it uses); the tab
// builds them in one layout, resets them when it is made and runs the refresh.
class MountPanel : public forms::Form {
 public:
  // guards: what the basic information keeps from one tab to the next; the tab shares it with its maker.
  explicit MountPanel(std::shared_ptr<BasicInformationGuards> guards);
  ~MountPanel() override;

  // ---- window statics (one Mount tab at a time); UI thread unless atomic. The parts keep their own.
  static inline std::atomic<bool> IsOpen{false};
  // The language the captions were last written in (99: none yet; forms/CaptionLanguage.h).
  static inline std::atomic<int> CaptionLanguage{99};
  // The refresh period; tests may shorten it before a panel is made.
  static inline int RefreshIntervalMs = 100;

  // One refresh pass (posts itself to the UI thread when called elsewhere).
  void RefreshWindow();

  // The tab's colours and fonts on every control (again when a window opens from it).
  void ApplyFormTheme();

  // The part that opens the other mount windows and keeps whether it has seen them open.
  const MountPanelWindowMenu& WindowMenu() const { return windowMenu_; }

 protected:
  void OnLoad(const forms::EventArgs& e) override;
  void OnDpiChanged(const forms::DpiChangedEventArgs& e) override;

 private:
  void InitializeComponent();
  // The captions of a language: the parts' tables, then each part's captions that follow a state.
  void ApplyLanguage(int language);

  void MountPanel_Load();
  void MountPanel_FormClosed();

  std::shared_ptr<BasicInformationGuards> guards_;
  MountPanelStatus status_;
  MountPanelMotion motion_;
  MountPanelBasicInformation basicInformation_{*this, *guards_};
  MountPanelWindowMenu windowMenu_{*this};
  MountPanelPark park_{windowMenu_};
  MountPanelSync sync_{*this, windowMenu_};

  // The parts' rows as the layout built them, for the captions of each language.
  std::vector<forms::BoundRow> captions_;
  QTimer* RefreshTimer = nullptr;
  std::int32_t storedDpi_ = 0;
  bool closedDone_ = false;
};

}  // namespace astrovane::mount
