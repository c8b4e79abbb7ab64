#include "mount/MountPanelSync.h"

#include <cmath>

#include "astronomy/Astronomy.h"
#include "core/Language.h"
#include "core/relay/MountAstronomy.h"
#include "core/ui/UiBridge.h"
#include "forms/WindowLife.h"
#include "mount/MountPanelParts.h"
#include "mount/MountPanelRules.h"

namespace astrovane::mount {

using forms::Row;
using namespace panel;

const forms::DesignerControl MountPanelSync::kRows[] = {
    Row<&MountPanelSync::buttonMountSync>("buttonMountSync", 10, 56, 248, 29, "Sync to Target", "同步到目标",
                                          "groupBoxMountMotion"),
};

std::span<const forms::DesignerControl> MountPanelSync::Rows() { return kRows; }

void MountPanelSync::Setup() {
  QObject::connect(buttonMountSync, &QAbstractButton::clicked, &tab_, [this] { buttonMountSync_Click(); });
}

void MountPanelSync::ApplyLanguage() { buttonMountSync->UpdateContent(); }

void MountPanelSync::buttonMountSync_Click() {
  const bool chinese = IsChinese();
  auto target = ParseSyncTarget(Fundamentals::GetSetting("MountTargetRightAscension"),
                                Fundamentals::GetSetting("MountTargetDeclination"));
  if (!target) {
    // Without a usable target a sync would move the mount's idea of the sky to a made-up place.
    Fundamentals::ShowMessage(chinese ? "错误信息" : "Error Message",
                              chinese ? "没有有效的目标坐标，未同步。" : "No valid target coordinates: nothing was synchronized.");
    return;
  }
  auto [ra, dec] = *target;
  Fundamentals::AstronomyState state;
  Fundamentals::UpdateLocalSiderealTime(state);
  using Fundamentals::DegreesPerRadian;
  int near = -1;
  for (int body = 0; body <= 8; ++body) {
    double bodyRa = 0.0, bodyDec = 0.0;
    Fundamentals::GetSolarSystemBodyPosition(state, body, bodyRa, bodyDec);
    const double c = std::cos(bodyDec / DegreesPerRadian) * std::cos(dec / DegreesPerRadian) *
                         std::cos((bodyRa - ra) / DegreesPerRadian) +
                     std::sin(bodyDec / DegreesPerRadian) * std::sin(dec / DegreesPerRadian);
    if (c > 0.9999984769132877) near = body;
  }
  QString name;
  if (near >= 0) {
    Fundamentals::GetSolarSystemBodyPosition(state, near, ra, dec);
    static const char* const kEnglish[] = {"Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Moon", "Sun"};
    static const char* const kChinese[] = {"水星", "金星", "火星", "木星", "土星", "天王星", "海王星", "月球", "太阳"};
    name = Utf8(chinese ? kChinese[near] : kEnglish[near]);
  }
  const bool captionsChinese = MountPanel::CaptionLanguage == 1;
  const QString text = (captionsChinese ? Utf8("确认将当前位置同步到以下目标? ") + name + Utf8(" 赤经:")
                                        : QStringLiteral("Confirm synchronize current position to the following target? ") +
                                              name + QStringLiteral(" RA:")) +
                       SyncRightAscensionText(ra) + (captionsChinese ? Utf8(", 赤纬:") : QStringLiteral(", Dec:")) +
                       SyncDeclinationText(dec);
  const forms::FormAlive alive(tab_);
  auto question = Fundamentals::AskQuestion(captionsChinese ? "确认同步" : "Confirm Sync", text.toStdString());
  // A tab withdrawn while the box was open (its mount lost) syncs nothing.
  if (!alive || question->TryGet() != ui::kAnswerOk) return;
  for (const std::string& command : SyncCommands(ra, dec)) Queue(command, 1);
}

}  // namespace astrovane::mount
