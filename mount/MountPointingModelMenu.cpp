#include "mount/MountPointingModelMenu.h"

#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/Language.h"
#include "core/commands/MountCommands.h"
#include "core/relay/MountStatus.h"
#include "core/ui/UiBridge.h"
#include "forms/Button.h"
#include "forms/Label.h"
#include "forms/TextBox.h"

namespace astrovane::mount {
namespace {

using forms::Row;

struct Term {
  const char* english;
  const char* chinese;
};
constexpr std::array<Term, 13> kTerms{{
    {"Linear RA Deviation", "赤经线性偏差"},
    {"Linear Dec Deviation", "赤纬线性偏差"},
    {"Non Orthogonality Between Both Axes", "赤经轴与赤纬轴的不垂直度"},
    {"Non Orthogonality Between OTA & Dec", "望远镜与赤纬的不垂直度"},
    {"Polar Altitude Misalignment", "极轴高度偏差"},
    {"Polar Azimuth Misalignment", "极轴方位偏差"},
    {"Tube Curvature", "镜筒弯曲度"},
    {"RA Centering Offset 1", "赤经偏心量1"},
    {"RA Centering Offset 2", "赤经偏心量2"},
    {"Dec Centering Offset 1", "赤纬偏心量1"},
    {"Dec Centering Offset 2", "赤纬偏心量2"},
    {"Dec Axis Curvature", "赤纬轴弯曲度"},
    {"Dynamic Non Orthogonality", "动态不垂直度"},
}};

// The two buttons and the hidden read-out (a caption, a value box and a unit per term).
std::vector<forms::DesignerControl> MakeLayout() {
  static std::array<std::string, 39> names;
  std::vector<forms::DesignerControl> rows{
      Row<forms::Button>("buttonClearModel", 20, 28, 205, 40, "Clear Model Data", "清除模型数据"),
      Row<forms::Button>("buttonDisplayModel", 20, 74, 205, 40, "Display Model Data", "显示模型数据"),
  };
  for (int i = 0; i < 13; ++i) {
    names[i * 3] = "label" + std::to_string(i + 1);
    names[i * 3 + 1] = "textBox" + std::to_string(i + 1);
    names[i * 3 + 2] = "labelArcsec" + std::to_string(i + 1);
    const int top = 120 + i * 30;
    rows.push_back(Row<forms::Label>(names[i * 3].c_str(), 10, top, 300, 24, kTerms[i].english, kTerms[i].chinese));
    rows.push_back(Row<forms::TextBox>(names[i * 3 + 1].c_str(), 320, top, 100, 26));
    rows.push_back(Row<forms::Label>(names[i * 3 + 2].c_str(), 426, top, 60, 24, "arcsec", "角秒"));
  }
  return rows;
}

const std::vector<forms::DesignerControl>& Layout() {
  static const std::vector<forms::DesignerControl> layout = MakeLayout();
  return layout;
}

forms::TextBox& TermBox(QWidget& window, int index) {
  const std::string name = "textBox" + std::to_string(index + 1);
  return forms::FindControl<forms::TextBox>(window, name.c_str());
}

}  // namespace

MountPointingModelMenu::MountPointingModelMenu()
    : MountWindow(kWindowKind, Layout(), CaptionLanguage) {
  buttonClearModel = &Control<forms::Button>("buttonClearModel");
  buttonDisplayModel = &Control<forms::Button>("buttonDisplayModel");
  for (const forms::DesignerControl& row : Layout()) {
    if (QWidget* control = findChild<QWidget*>(QString::fromUtf8(row.name)); control && control != buttonClearModel) {
      control->setVisible(false);
    }
  }
  SetClientSize(245, 95);
  SetText(QStringLiteral("Mount Pointing Model"));
  QObject::connect(buttonClearModel, &QPushButton::clicked, this, [this] { buttonClearModel_Click(); });
  QObject::connect(buttonDisplayModel, &QPushButton::clicked, this, [this] { DisplayModel(); });
  ApplyTheme();
  StartRefresh();
}

void MountPointingModelMenu::WriteLanguageTexts(bool chinese) {
  MountWindow::WriteLanguageTexts(chinese);
  const bool altAz = SharedMountStatus().AltAzimuthMount.load();
  SetText(QString::fromUtf8(ByLanguage(chinese, "Mount Pointing Model", altAz ? "经纬仪指向模型" : "赤道仪指向模型")));
  ApplyToHost();
}

void MountPointingModelMenu::buttonClearModel_Click() {
  QueueMountCommand(mountcmd::ClearPointingModel(), mountcmd::kAcceptedReplyLength);
  DisplayModel();
}

bool MountPointingModelMenu::DisplayModel() {
  MountStatus& s = SharedMountStatus();
  buttonDisplayModel->setEnabled(false);
  ApplyTheme();
  s.PointingModelTerms[12].store(kPendingTerm);
  for (int i = 0; i < 13; ++i) QueueMountCommand(mountcmd::GetPointingModelTerm(i), mountcmd::kPointingModelTermReplyLength);
  const bool filled = QueryWithWait(
      {}, 0, [&s] { return s.PointingModelTerms[12].load() != kPendingTerm; }, QueryTimeouts().pointingModelMs.load());
  if (!filled) {
    const bool chinese = IsChinese();
    Fundamentals::ShowMessage(ErrorMessageCaption(chinese),
                              ByLanguage(chinese, "Error encountered!", "发生错误！"));
    return false;
  }
  for (int i = 0; i < 13; ++i) {
    TermBox(*this, i).SetText(QString::fromStdString(fmt::format("{:.2f}", s.PointingModelTerms[i].load())));
  }
  buttonDisplayModel->setEnabled(true);
  ApplyTheme();
  return true;
}

}  // namespace astrovane::mount
