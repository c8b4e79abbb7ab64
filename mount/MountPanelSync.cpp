/*
 * Runs the motion buttons of the tab: two open their windows through the window menu, the third
 * synchronizes the mount. A sync click reads the stored target, replaces it with a solar-system
 * body lying very close to it, asks the user and then queues the commands. Each of these steps can
 * end the click without anything being sent, except the search for a body, which only changes the
 * coordinates. Setup needs the buttons already bound by the layout.
 */
#include "mount/MountPanelSync.h"

#include <cmath>

#include "astronomy/Astronomy.h"
#include "core/Language.h"
#include "core/commands/MountCommands.h"
#include "core/relay/MountAstronomy.h"
#include "core/ui/UiBridge.h"
#include "forms/GroupBox.h"
#include "forms/WindowLife.h"
#include "mount/MountPanelParts.h"
#include "mount/MountPanelRules.h"
#include "mount/MountPanelWindowMenu.h"

namespace astrovane::mount {

using forms::Row;
using namespace panel;

const forms::DesignerControl MountPanelSync::kRows[] = {
    Row<&MountPanelSync::groupBoxMountMotion>("groupBoxMountMotion", 6, 324, 268, 92, "Mount Motion", "望远镜操作"),
    Row<&MountPanelSync::buttonMenuSlew>("buttonMenuSlew", 10, 22, 76, 29, "Slew", "自动寻星", "groupBoxMountMotion"),
    Row<&MountPanelSync::buttonZeroPosition>("buttonZeroPosition", 92, 22, 166, 29, "Zero Position", "零位",
                                             "groupBoxMountMotion"),
    Row<&MountPanelSync::buttonMountSync>("buttonMountSync", 10, 56, 248, 29, "Sync to Target", "同步到目标",
                                          "groupBoxMountMotion"),
};

std::span<const forms::DesignerControl> MountPanelSync::Rows() { return kRows; }

void MountPanelSync::Setup() {
  // The tab is the context object of these connections, so Qt drops them when the tab is destroyed
  // and no click can reach this part afterwards.
  QObject::connect(buttonMenuSlew, &QAbstractButton::clicked, &tab_,
                   [this] { windows_.ShowFromTab(MountWindowKind::Slew); });
  QObject::connect(buttonZeroPosition, &QAbstractButton::clicked, &tab_,
                   [this] { windows_.ShowFromTab(MountWindowKind::ZeroPosition); });
  QObject::connect(buttonMountSync, &QAbstractButton::clicked, &tab_, [this] { buttonMountSync_Click(); });
}

void MountPanelSync::ApplyLanguage(bool chinese) {
  // Kept so that the later question matches the captions on screen, even if the language setting
  // has changed since they were written.
  captionsChinese_ = chinese;
  for (forms::Button* button : {buttonMenuSlew, buttonZeroPosition, buttonMountSync}) button->UpdateContent();
  groupBoxMountMotion->UpdateColors();
}

void MountPanelSync::buttonMountSync_Click() {
  const bool chinese = IsChinese();
  // The target keys start at "0" in every run: only a target sent since is a real one. Without one a
  // sync would move the mount's idea of the sky to a place nobody chose.
  const MountStatus& s = SharedMountStatus();
  std::optional<std::pair<double, double>> target;
  // Both halves must have been set; one alone counts as no target. Stored texts that
  // ParseSyncTarget refuses end in the same message.
  if (s.TargetRightAscensionSet.load() && s.TargetDeclinationSet.load())
    target = ParseSyncTarget(Fundamentals::GetSetting("MountTargetRightAscension"),
                             Fundamentals::GetSetting("MountTargetDeclination"));
  if (!target) {
    Fundamentals::ShowMessage(ErrorMessageCaption(chinese),
                              ByLanguage(chinese, "No target has been set: nothing was synchronized.", "尚未设置目标，未同步。"));
    return;
  }
  // These are copies, so the body search below can replace them without touching the parsed
  // target.
  auto [ra, dec] = *target;
  Fundamentals::AstronomyState state;
  Fundamentals::UpdateLocalSiderealTime(state);
  using Fundamentals::DegreesPerRadian;
  int near = -1;
  for (int body = 0; body <= 8; ++body) {
    double bodyRa = 0.0, bodyDec = 0.0;
    Fundamentals::GetSolarSystemBodyPosition(state, body, bodyRa, bodyDec);
    // Cosine of the angle between body and target on the sphere; the closer they are, the nearer
    // it is to 1. The limit is the cosine of 0.1 degree: with equal right ascension, a declination
    // 0.05 degree off gives about 0.9999996 and matches, while 0.2 degree gives about 0.9999939
    // and does not. When several bodies match, the highest number wins.
    const double c = std::cos(bodyDec / DegreesPerRadian) * std::cos(dec / DegreesPerRadian) *
                         std::cos((bodyRa - ra) / DegreesPerRadian) +
                     std::sin(bodyDec / DegreesPerRadian) * std::sin(dec / DegreesPerRadian);
    if (c > 0.9999984769132877) near = body;
  }
  QString name;
  if (near >= 0) {
    // From here on the question and the commands both use the body's computed position instead of
    // the stored one.
    Fundamentals::GetSolarSystemBodyPosition(state, near, ra, dec);
    // Both lists must keep the order of the body numbers 0 to 8 used in the loop: index 7 is the
    // Moon and 8 the Sun.
    static const char* const kEnglish[] = {"Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Moon", "Sun"};
    static const char* const kChinese[] = {"水星", "金星", "火星", "木星", "土星", "天王星", "海王星", "月球", "太阳"};
    name = Utf8(ByLanguage(chinese, kEnglish[near], kChinese[near]));
  }
  const bool captionsChinese = captionsChinese_;
  const QString text = Utf8(ByLanguage(captionsChinese, "Confirm synchronize current position to the following target? ",
                                       "确认将当前位置同步到以下目标? ")) +
                       name + Utf8(ByLanguage(captionsChinese, " RA:", " 赤经:")) + SyncRightAscensionText(ra) +
                       Utf8(ByLanguage(captionsChinese, ", Dec:", ", 赤纬:")) + SyncDeclinationText(dec);
  // The guard has to exist before the question is asked, or it could not tell that the tab went
  // away meanwhile.
  const forms::FormAlive alive(tab_);
  auto question = Fundamentals::AskQuestion(ByLanguage(captionsChinese, "Confirm Sync", "确认同步"), text.toStdString());
  // A tab withdrawn while the box was open (its mount lost) syncs nothing.
  if (!alive || question->TryGet() != ui::kAnswerOk) return;
  // The order must be kept: the coordinates go out first, because the closing :CM# acts on them.
  for (const std::string& command : SyncCommands(ra, dec)) Queue(command, mountcmd::kAcceptedReplyLength);
}

}  // namespace astrovane::mount
