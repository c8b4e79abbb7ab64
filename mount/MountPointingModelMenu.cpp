/*
 * Clears the mount's pointing model and reads its thirteen terms back into a read-out that is
 * built but kept hidden. The clear button queues the clear command and then runs DisplayModel,
 * which queues one query per term and waits for the last one. The term index ties everything
 * together: caption, box, unit, query and shared status slot all use the same number.
 */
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
// The order is fixed by the mount's term numbers: entry i captions the value read by query i. A
// missing entry would still compile and leave null captions.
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

constexpr forms::Caption kEquatorialTitle{"Mount Pointing Model", "赤道仪指向模型"};
constexpr forms::Caption kAltAzimuthTitle{"Mount Pointing Model", "经纬仪指向模型"};

}  // namespace

// Builds the rows once, on first use. The numbered names are made at run time and the rows receive
// pointers into them, so the names are static too and must be complete before the rows are made.
const std::vector<forms::DesignerControl>& MountPointingModelMenu::Layout() {
  static const std::array<std::string, 3 * kTermCount> names = [] {
    std::array<std::string, 3 * kTermCount> made;
    // Three names per term: term 0 fills slots 0 to 2 with label1, textBox1 and labelArcsec1, and
    // term 12 fills slots 36 to 38.
    for (int i = 0; i < kTermCount; ++i) {
      made[i * 3] = "label" + std::to_string(i + 1);
      made[i * 3 + 1] = "textBox" + std::to_string(i + 1);
      made[i * 3 + 2] = "labelArcsec" + std::to_string(i + 1);
    }
    return made;
  }();
  static const std::vector<forms::DesignerControl> layout = [] {
    using Window = MountPointingModelMenu;
    std::vector<forms::DesignerControl> rows{
        Row<&Window::buttonClearModel>("buttonClearModel", 20, 28, 205, 40, "Clear Model Data", "清除模型数据"),
        Row<&Window::buttonDisplayModel>("buttonDisplayModel", 20, 74, 205, 40, "Display Model Data", "显示模型数据"),
    };
    for (int i = 0; i < kTermCount; ++i) {
      // Rows are 30 apart, from 120 for the first term to 480 for the last.
      const int top = 120 + i * 30;
      rows.push_back(Row<&Window::termLabels_>(i, names[i * 3].c_str(), 10, top, 300, 24, kTerms[i].english,
                                               kTerms[i].chinese));
      rows.push_back(Row<&Window::termBoxes_>(i, names[i * 3 + 1].c_str(), 320, top, 100, 26));
      rows.push_back(Row<&Window::termUnits_>(i, names[i * 3 + 2].c_str(), 426, top, 60, 24, "arcsec", "角秒"));
    }
    return rows;
  }();
  return layout;
}

MountPointingModelMenu::MountPointingModelMenu() : MountWindow(kWindowKind, CaptionLanguage) {
  BuildLayout(Layout(), *this);
  // Only the first button shows; the rest of the design is the hidden read-out.
  buttonDisplayModel->setVisible(false);
  for (int i = 0; i < kTermCount; ++i) {
    for (QWidget* control : std::initializer_list<QWidget*>{termLabels_[i], termBoxes_[i], termUnits_[i]}) {
      control->setVisible(false);
    }
  }
  // Just large enough for the clear button, which ends at 225 across and 68 down; the hidden rows
  // lie partly or wholly outside.
  SetClientSize(245, 95);
  SetText(QString::fromUtf8(kEquatorialTitle.english));
  QObject::connect(buttonClearModel, &QPushButton::clicked, this, [this] { buttonClearModel_Click(); });
  QObject::connect(buttonDisplayModel, &QPushButton::clicked, this, [this] { DisplayModel(); });
  ApplyTheme();
  StartRefresh();
}

void MountPointingModelMenu::ApplyLanguage(int language) {
  MountWindow::ApplyLanguage(language);
  // The Chinese title names the kind of mount.
  const bool altAz = SharedMountStatus().AltAzimuthMount.load();
  forms::WriteCaption(*this, (altAz ? kAltAzimuthTitle : kEquatorialTitle).In(language));
  ApplyToHost();
}

// The clear command is queued ahead of the queries, so that the terms read back are those left
// after clearing. The result is ignored because DisplayModel shows its own error message.
void MountPointingModelMenu::buttonClearModel_Click() {
  QueueMountCommand(mountcmd::ClearPointingModel());
  DisplayModel();
}

bool MountPointingModelMenu::DisplayModel() {
  MountStatus& s = SharedMountStatus();
  buttonDisplayModel->setEnabled(false);
  ApplyTheme();
  // The sentinel must be in place before the queries are queued, or the value of an earlier
  // reading would end the wait at once. Term 12 is asked for last, so its arrival stands for the
  // whole batch.
  s.PointingModelTerms[12].store(kPendingTerm);
  for (int i = 0; i < 13; ++i) QueueMountCommand(mountcmd::GetPointingModelTerm(i));
  // The empty first argument adds no command, as the queries are already queued; this call only
  // waits. On a timeout the boxes keep their earlier texts.
  const bool filled = QueryWithWait(
      {}, [&s] { return s.PointingModelTerms[12].load() != kPendingTerm; }, QueryTimeouts().pointingModelMs.load());
  if (!filled) {
    const bool chinese = IsChinese();
    Fundamentals::ShowMessage(ErrorMessageCaption(chinese),
                              ByLanguage(chinese, "Error encountered!", "发生错误！"));
    return false;
  }
  for (int i = 0; i < kTermCount; ++i) {
    termBoxes_[i]->SetText(QString::fromStdString(fmt::format("{:.2f}", s.PointingModelTerms[i].load())));
  }
  buttonDisplayModel->setEnabled(true);
  ApplyTheme();
  return true;
}

}  // namespace astrovane::mount
