/*
 * Assembles the mount tab from six parts and drives them from one timer on the UI thread. The
 * layout creates the controls and binds them to the parts, each part then connects its events, and
 * the constructor resets the state left by an earlier tab before the timer starts. Each pass
 * updates the captions if the language has changed, then lets the parts show the shared mount
 * status. Closing runs once, whether it comes from the form's event or from the destructor.
 */
#include "mount/MountPanel.h"

#include <exception>
#include <utility>

#include <QPointer>
#include <QTimer>

#include "core/FailureLog.h"
#include "core/Language.h"
#include "core/ProgramInfo.h"
#include "forms/CaptionLanguage.h"
#include "forms/DesignerLayout.h"
#include "forms/ModelessWindows.h"
#include "forms/UiDispatcher.h"
#include "forms/WindowHelpers.h"
#include "forms/WindowLife.h"
#include "mount/MountPanelParts.h"
#include "mount/MountWindowOpeners.h"

namespace astrovane::mount {

using namespace panel;

// ---------------------------------------------------------------- construction

MountPanel::MountPanel(std::shared_ptr<BasicInformationGuards> guards) : guards_(std::move(guards)) {
  // Comes first because the masks, the resets and the first display below work on controls that
  // the layout creates.
  InitializeComponent();
  // Set before the timer starts, since the condition handed to StartRefreshTimer reads it.
  IsOpen.store(true);

  basicInformation_.SetMasks();
  const std::int64_t now = Now();
  motion_.Reset(now);
  MountPanelWindowMenu::Reset(now);
  // CaptionLanguage is static and outlives a tab. Without this, a new tab in the same language
  // would look as if its captions were already written.
  forms::ForgetCaptionLanguage(CaptionLanguage);

  status_.ShowModel();
  park_.ShowModel();
  windowMenu_.ShowModel();
  windowMenu_.UpdatePecOrProFeaturesButton();
  ApplyFormTheme();

  RefreshTimer = new QTimer(this);
  forms::StartRefreshTimer(
      *RefreshTimer, *this, RefreshIntervalMs,
      [this] {
        try {
          RefreshWindow();
          Fundamentals::ClearFailure("Mount tab refresh");
        } catch (const std::exception&) {
          // A failed pass must not end the refresh: the next tick tries again.
          Fundamentals::LogFailure("Mount tab refresh");
        }
      },
      [this] { return IsOpen.load() && RefreshTimer; });
}

// The destructor body runs before the members are destroyed, so the closing steps can still use
// the parts.
MountPanel::~MountPanel() {
  // A panel destroyed without being closed still stops the mount and closes its windows.
  if (!closedDone_) MountPanel_FormClosed();
}

// The tab's design: three columns (status and coordinates; manual motion, park and advanced features;
// basic information and miscellaneous) in an 844 x 421 client area. The parts' tables are built in the
// design's order, which is also the order of the focus chain.
void MountPanel::InitializeComponent() {
  forms::DesignerLayoutBuilder layout(*this);
  layout.Build(MountPanelStatus::Rows(), status_);
  layout.Build(MountPanelSync::Rows(), sync_);
  layout.Build(MountPanelMotion::Rows(), motion_);
  layout.Build(MountPanelPark::Rows(), park_);
  layout.Build(MountPanelWindowMenu::AdvanceFeaturesRows(), windowMenu_);
  layout.Build(MountPanelBasicInformation::Rows(), basicInformation_);
  layout.Build(MountPanelWindowMenu::MiscellaneousRows(), windowMenu_);
  captions_ = layout.BoundRows();

  // The Setup calls connect events of controls, so they must follow the Build calls that fill the
  // parts' pointers.
  status_.Setup();
  basicInformation_.Setup(status_.FocusSink());
  park_.Setup(*this);

  SetClientSize(844, 421);
  SetMaximizeBox(false);
  setObjectName(QStringLiteral("MountPanel"));
  SetShowIcon(true);
  SetText(QStringLiteral("Velsant Astrovane X.Y Mount Panel"));

  windowMenu_.Setup();
  sync_.Setup();
  motion_.Setup(status_.FocusSink());

  Load.Add([this](forms::Form&, const forms::EventArgs&) { MountPanel_Load(); });
  FormClosed.Add([this](forms::Form&, const forms::FormClosedEventArgs&) { MountPanel_FormClosed(); });
}

void MountPanel::OnLoad(const forms::EventArgs& e) {
  Form::OnLoad(e);
  OnDpiChanged(forms::DpiChangedEventArgs{});
}

// The event's arguments are ignored and the DPI is read from the window, which lets OnLoad call
// this with empty ones. storedDpi_ starts at 0, so the first call loads the pictures.
void MountPanel::OnDpiChanged(const forms::DpiChangedEventArgs&) {
  std::int32_t dpi = GetDeviceDpi();
  if (dpi <= 0) dpi = 96;
  if (dpi == storedDpi_) return;
  storedDpi_ = dpi;
  motion_.LoadButtonImages();
}

void MountPanel::ApplyFormTheme() { ApplyTabTheme(*this); }

// ---------------------------------------------------------------- refresh

void MountPanel::ApplyLanguage(int language) {
  const bool chinese = IsChinese(language);
  const bool altAz = SharedMountStatus().AltAzimuthMount.load();
  const QString version = QString::fromStdString(Fundamentals::ProgramVersionText());
  if (chinese) {
    SetText(Utf8("维岚(Velsant)星舵 ") + version + Utf8(altAz ? " 经纬仪面板" : " 赤道仪面板"));
  } else {
    SetText(QStringLiteral("Velsant Astrovane ") + version + QStringLiteral(" Mount Panel"));
  }
  // The rows without a text in each language are written by their part or the refresh.
  forms::WriteCaptions(captions_, language);
  status_.ApplyLanguage(chinese);
  basicInformation_.ApplyLanguage(chinese);
  windowMenu_.ApplyLanguage(chinese);
  sync_.ApplyLanguage(chinese);
  motion_.ApplyLanguage();
  park_.ApplyLanguage();
}

void MountPanel::RefreshWindow() {
  // Controls may be touched on the UI thread only. The QPointer turns null when the panel is
  // destroyed, so a pass that was posted but arrives too late does nothing.
  if (!forms::UiDispatcher::IsUiThread()) {
    QPointer<MountPanel> self(this);
    Form::BeginInvoke([self] {
      if (self) self->RefreshWindow();
    }, this);
    return;
  }
  motion_.UpdateCenteringRateList();

  // Loaded once, so that the captions and the status part use the same language within a pass even
  // if the setting changes meanwhile.
  const int language = Fundamentals::LanguageIndex.load();
  if (forms::TakeLanguageChange(CaptionLanguage, language)) ApplyLanguage(language);
  windowMenu_.UpdatePecOrProFeaturesButton();
  park_.CenterCountdownLabel();

  // One time for all parts, so their guard periods are measured against the same moment.
  const std::int64_t now = Now();
  status_.Refresh(language);
  motion_.Refresh(now);
  basicInformation_.Refresh(now);
  park_.Refresh(now);
  windowMenu_.Refresh(now);
  ApplyColorsToControls(*this);
}

// ---------------------------------------------------------------- window life

void MountPanel::MountPanel_Load() { Fundamentals::RestoreFormPosition(*this, "FormMountPanelX", "FormMountPanelY"); }

void MountPanel::MountPanel_FormClosed() {
  if (closedDone_) return;
  // Set before the work, so the destructor does not repeat it after a normal close.
  closedDone_ = true;
  // Done first, while the buttons still exist: a closed window can no longer report that a held
  // arrow was released.
  motion_.ReleaseHeldArrows();
  // A position that can't be saved is logged and must not stop the rest, or the timer would keep
  // running and the other mount windows would stay open.
  try {
    Fundamentals::SaveFormPosition(*this, "FormMountPanelX", "FormMountPanelY");
    Fundamentals::ClearFailure("Mount tab position save");
  } catch (const std::exception&) {
    Fundamentals::LogFailure("Mount tab position save");
  }
  IsOpen.store(false);
  if (RefreshTimer) {
    RefreshTimer->stop();
    // deleteLater leaves the deletion to the event loop, so the timer is not destroyed inside its
    // own tick. The null pointer also makes the timer's condition false.
    RefreshTimer->deleteLater();
    RefreshTimer = nullptr;
  }
  CloseMountWindows();
}

}  // namespace astrovane::mount
