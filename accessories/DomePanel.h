#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QTimer>

#include "forms/DesignerLayout.h"
#include "forms/Form.h"

namespace astrovane::forms {
class Button;
class CheckBox;
class Label;
class MaskedTextBox;
}  // namespace astrovane::forms

namespace astrovane::accessories {

class DomeSlew;
class DomeSettings;

// The content of the main window's "Dome" page, for the six dome types: status lines, the shutter
// (or the two shutter parts), rotation and slaving, the curtain, the slew and settings dialogs and the
// auto-close alarm (type 3). Every command goes straight to the dome link from the UI thread; replies
// are not looked at. The values come from the dome poll of the mount/dome relay.
class DomePanel : public forms::Form {
 public:
  DomePanel();
  ~DomePanel() override;

  // One refresh of texts and values (and the alarm's step); from any thread it posts itself.
  void RefreshPanel();
  // Opens the slew dialog (mode 1: azimuth or shutter part 1; mode 2: shutter part 2), or brings the
  // open one to the front.
  static void ShowDomeSlew(int mode);
  static void ShowDomeSettings();
  static QString GetDomeStatusText(std::size_t index);
  static QString FormatAltitude(std::int32_t arcseconds);
  static QString FormatAzimuth(std::int32_t arcseconds);

  // ---- class-wide state (UI thread, except Running)
  static inline std::atomic<bool> Running{false};
  static inline std::atomic<int> LastLanguage{99};
  static inline bool AcceptSlavedClicks = false;
  // The page's dialogs, one of each kind at a time: whether one is open and which, as the window
  // registry keeps it.
  static bool DomeSlewOpen();
  static DomeSlew* OpenDomeSlew();
  static bool DomeSettingsOpen();
  static DomeSettings* OpenDomeSettings();
  // When the alarm acts next: the close, then the look ten seconds later (program clock scale).
  static inline double AutoCloseTime = 0;
  // The entry of the scheduled alarm, shown again by a page made while it is pending.
  static inline QString AutoCloseEntry;

  std::int32_t LastDpi() const { return lastDpi_; }

 protected:
  void OnLoad(const forms::EventArgs& e) override;
  void OnDpiChanged(const forms::DpiChangedEventArgs& e) override;

 private:
  void InitializeComponent();
  void ApplyVisibilityByType();
  // The captions of a language: the table's, then those of the state.
  void ApplyLanguage(int language);
  // The captions that follow the dome type, the parts' names and the alarm; the alarm's own changes
  // write its caption alone.
  void ApplyStateCaptions(int language);
  void ApplyAlarmCaption(int language);
  void ShowPendingAlarm();
  void CompactSizeForType4();
  void ResizeForDpi(std::int32_t dpi);
  void AutoCloseStep();
  bool SendAutoCloseCommand();
  void FailAutoClose();
  void RefreshOnUiThread();
  void Send(const std::string& command);

  void buttonOpenShutter_Click();
  void buttonCloseShutter_Click();
  void buttonStopShutter_Click();
  void buttonDomeLeft_Click();
  void buttonDomeRight_Click();
  void buttonDomeStop_Click();
  void buttonDomeSync_Click();
  void buttonDomeSlew_Click();
  void buttonDomeSettings_Click();
  void buttonExpandCurtain_Click();
  void buttonCollapseCurtain_Click();
  void checkBoxSlaved_CheckedChanged();
  void checkBoxAutoClose_CheckedChanged();
  void buttonSetAlarm_Click();
  void DomePanel_FormClosed();

  static const forms::DesignerControl kLayout[];

  std::vector<forms::BoundRow> captions_;
  QTimer refreshTimer_;
  std::int32_t lastDpi_ = 0;
  // Set while the page itself checks the alarm box for a pending alarm: that is no user's change.
  bool showingPendingAlarm_ = false;

  forms::Label* labelDomeAzimuth_ = nullptr;
  forms::Button* buttonDomeStop_ = nullptr;
  forms::Button* buttonOpenShutter_ = nullptr;
  forms::Button* buttonStopShutter_ = nullptr;
  forms::Button* buttonCloseShutter_ = nullptr;
  forms::Button* buttonDomeLeft_ = nullptr;
  forms::Label* labelDomeAzimuthValue_ = nullptr;
  forms::Button* buttonDomeRight_ = nullptr;
  forms::Button* buttonDomeSync_ = nullptr;
  forms::CheckBox* checkBoxSlaved_ = nullptr;
  forms::Label* labelDomeStatus_ = nullptr;
  forms::Label* labelDomeStatusValue_ = nullptr;
  forms::Label* labelDomeAltitude_ = nullptr;
  forms::Label* labelDomeAltitudeValue_ = nullptr;
  forms::Label* labelDomeStatus2_ = nullptr;
  forms::Label* labelDomeStatus2Value_ = nullptr;
  forms::Button* buttonDomeSlew_ = nullptr;
  forms::Button* buttonDomeSettings_ = nullptr;
  forms::CheckBox* checkBoxAutoClose_ = nullptr;
  forms::Label* labelNextLocalTime_ = nullptr;
  forms::MaskedTextBox* maskedTextBoxAlarmTime_ = nullptr;
  forms::Button* buttonSetAlarm_ = nullptr;
  forms::Button* buttonCollapseCurtain_ = nullptr;
  forms::Button* buttonExpandCurtain_ = nullptr;
};

}  // namespace astrovane::accessories
