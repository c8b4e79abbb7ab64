// The window layer's own sample window: every control kind, enabled and disabled, checked and not, one
// control focused, and the tab strip with a hidden and a disabled page. Registered twice: with the
// focus on a button and with the focus on the masked text box.
#include <QApplication>

#include "core/Language.h"
#include "core/ProgramState.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/DesignerLayout.h"
#include "forms/Form.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/ListView.h"
#include "forms/MaskedTextBox.h"
#include "forms/PictureBox.h"
#include "forms/RadioButton.h"
#include "forms/TabControl.h"
#include "forms/TextBox.h"
#include "forms/WindowHelpers.h"
#include "tests/gallery/GalleryRegistry.h"

namespace astrovane::gallery {
namespace {

using namespace astrovane::forms;

// clang-format off
const DesignerControl kDesign[] = {
    Row<GroupBox>("groupBoxButtons", 12, 8, 300, 292, "Buttons", "按钮"),
    Row<Button>("buttonNormal", 12, 34, 130, 34, "Normal", "正常", "groupBoxButtons"),
    Row<Button>("buttonDisabled", 154, 34, 130, 34, "Disabled", "禁用", "groupBoxButtons"),
    Row<Button>("buttonFocused", 12, 78, 130, 34, "Focused", "焦点", "groupBoxButtons"),
    Row<Button>("buttonPressed", 154, 78, 130, 34, "Pressed", "按下", "groupBoxButtons"),
    Row<Button>("buttonUpLeft", 12, 130, 34, 34, nullptr, nullptr, "groupBoxButtons"),
    Row<Button>("buttonUp", 52, 130, 34, 34, nullptr, nullptr, "groupBoxButtons"),
    Row<Button>("buttonUpRight", 92, 130, 34, 34, nullptr, nullptr, "groupBoxButtons"),
    Row<Button>("buttonLeft", 12, 170, 34, 34, nullptr, nullptr, "groupBoxButtons"),
    Row<Button>("buttonStop", 52, 170, 34, 34, nullptr, nullptr, "groupBoxButtons"),
    Row<Button>("buttonRight", 92, 170, 34, 34, nullptr, nullptr, "groupBoxButtons"),
    Row<Button>("buttonDownLeft", 12, 210, 34, 34, nullptr, nullptr, "groupBoxButtons"),
    Row<Button>("buttonDown", 52, 210, 34, 34, nullptr, nullptr, "groupBoxButtons"),
    Row<Button>("buttonDownRight", 92, 210, 34, 34, nullptr, nullptr, "groupBoxButtons"),
    Row<Button>("buttonPictureDisabled", 154, 130, 34, 34, nullptr, nullptr, "groupBoxButtons"),
    Row<Label>("labelPictures", 154, 170, 140, 60, "Arrows and stop", "方向与停止", "groupBoxButtons"),
    Row<Label>("labelMountName", 12, 254, 280, 28, "Velsant Torvel 110", "维岚 Torvel 110", "groupBoxButtons"),

    Row<GroupBox>("groupBoxText", 324, 8, 290, 292, "Text", "文本"),
    Row<Label>("labelEnabled", 12, 32, 130, 28, "Label", "标签", "groupBoxText"),
    Row<Label>("labelDisabled", 150, 32, 130, 28, "Disabled label", "禁用的标签", "groupBoxText"),
    Row<TextBox>("textBoxNormal", 12, 66, 266, 29, "Text box", "文本框", "groupBoxText"),
    Row<TextBox>("textBoxDisabled", 12, 101, 266, 29, "Disabled text box", "禁用的文本框", "groupBoxText"),
    Row<TextBox>("textBoxReadOnly", 12, 136, 266, 29, "Read-only text box", "只读文本框", "groupBoxText"),
    Row<Label>("labelMasked", 12, 176, 120, 28, "Declination", "赤纬", "groupBoxText"),
    Row<MaskedTextBox>("maskedTextBoxDec", 138, 176, 140, 29, nullptr, nullptr, "groupBoxText"),
    Row<Label>("labelMaskedTime", 12, 212, 120, 28, "Local time", "本地时间", "groupBoxText"),
    Row<MaskedTextBox>("maskedTextBoxTime", 138, 212, 140, 29, nullptr, nullptr, "groupBoxText"),
    Row<MaskedTextBox>("maskedTextBoxDisabled", 138, 248, 140, 29, nullptr, nullptr, "groupBoxText"),

    Row<GroupBox>("groupBoxChoices", 626, 8, 262, 292, "Choices", "选择"),
    Row<ComboBox>("comboBoxUnselected", 12, 32, 238, 29, nullptr, nullptr, "groupBoxChoices"),
    Row<ComboBox>("comboBoxSelected", 12, 67, 238, 29, nullptr, nullptr, "groupBoxChoices"),
    Row<ComboBox>("comboBoxDisabled", 12, 102, 238, 29, nullptr, nullptr, "groupBoxChoices"),
    Row<CheckBox>("checkBoxOff", 12, 140, 118, 27, "Tracking", "跟踪", "groupBoxChoices"),
    Row<CheckBox>("checkBoxOn", 134, 140, 118, 27, "Tracking", "跟踪", "groupBoxChoices"),
    Row<CheckBox>("checkBoxOffDisabled", 12, 172, 118, 27, "Disabled", "禁用", "groupBoxChoices"),
    Row<CheckBox>("checkBoxOnDisabled", 134, 172, 118, 27, "Disabled", "禁用", "groupBoxChoices"),
    Row<RadioButton>("radioButtonNorth", 12, 210, 118, 27, "North", "北半球", "groupBoxChoices"),
    Row<RadioButton>("radioButtonSouth", 134, 210, 118, 27, "South", "南半球", "groupBoxChoices"),
    Row<RadioButton>("radioButtonOffDisabled", 12, 244, 118, 27, "Disabled", "禁用", "groupBoxChoices"),
    Row<RadioButton>("radioButtonOnDisabled", 134, 244, 118, 27, "Disabled", "禁用", "groupBoxChoices"),

    Row<GroupBox>("groupBoxDisabled", 12, 308, 300, 96, "Disabled group", "禁用的分组"),
    Row<CheckBox>("checkBoxInDisabledGroup", 12, 30, 270, 27, "Inside a disabled group", "禁用分组中的选项", "groupBoxDisabled"),
    Row<Label>("labelInDisabledGroup", 12, 60, 270, 28, "Its label", "分组中的标签", "groupBoxDisabled"),
    Row<PictureBox>("pictureBoxASCOMLogo", 324, 318, 48, 56),
    Row<Label>("labelPicture", 380, 332, 230, 28, "Picture box", "图片框"),
    Row<ListView>("listViewLinks", 626, 308, 262, 100),

    Row<TabControl>("tabControlSample", 12, 416, 876, 232),
};
// clang-format on

class FormsSample : public Form {
 public:
  // The controls are created first from kDesign; every later step looks them up by designer name,
  // so a renamed row has to be renamed in this constructor as well.
  FormsSample(int language, const char* focusTarget) : focusTarget_(focusTarget) {
    BuildDesignerLayout(*this, kDesign);
    ApplyDesignerTexts(*this, kDesign, language);
    // The rows leave a margin of 12 on each side: the rightmost group ends at 626 + 262 = 888 and
    // the tab strip at 416 + 232 = 648, inside 900 by 660.
    SetClientSize(900, 660);
    SetFormBorderStyle(FormBorderStyle::FixedSingle);
    SetMaximizeBox(false);
    setObjectName(QStringLiteral("FormsSample"));
    SetText(ByLanguage(IsChinese(language), "Window layer sample", "窗口层示例"));

    FindControl<Button>(*this, "buttonDisabled").setEnabled(false);
    // setDown only draws the pressed look. No click happens, and nothing here releases the button
    // again.
    FindControl<Button>(*this, "buttonPressed").setDown(true);
    // Dir1 points up and the numbers run clockwise in steps of 45 degrees to Dir8 at up-left. The
    // disabled button reuses Dir3, so its drawing can be compared with the enabled buttonRight.
    const std::pair<const char*, const char*> pictures[] = {
        {"buttonUp", "Dir1.png"},       {"buttonUpRight", "Dir2.png"}, {"buttonRight", "Dir3.png"},
        {"buttonDownRight", "Dir4.png"}, {"buttonDown", "Dir5.png"},    {"buttonDownLeft", "Dir6.png"},
        {"buttonLeft", "Dir7.png"},     {"buttonUpLeft", "Dir8.png"},  {"buttonStop", "STOP_34.png"},
        {"buttonPictureDisabled", "Dir3.png"}};
    for (const auto& [name, picture] : pictures) {
      FindControl<Button>(*this, name).SetImage(Fundamentals::LoadPicture(picture));
    }
    FindControl<Button>(*this, "buttonPictureDisabled").setEnabled(false);

    FindControl<Label>(*this, "labelDisabled").setEnabled(false);
    FindControl<TextBox>(*this, "textBoxDisabled").setEnabled(false);
    FindControl<TextBox>(*this, "textBoxReadOnly").SetReadOnly(true);
    // Both boxes get the same mask and value, so the enabled state, set further down, is the one
    // setting in which they differ.
    for (const char* name : {"maskedTextBoxDec", "maskedTextBoxDisabled"}) {
      auto& box = FindControl<MaskedTextBox>(*this, name);
      // The value has to follow the mask position by position: "+" on "#", "45" on "00", then the
      // same degree sign and the same typographic quotes. The mask is in place before the text
      // that is laid into it.
      box.SetMask(QStringLiteral("#00°00’00”"));
      box.SetMaskMode(1);
      box.SetText(QStringLiteral("+45°12’36”"));
    }
    auto& time = FindControl<MaskedTextBox>(*this, "maskedTextBoxTime");
    time.SetMask(QStringLiteral("00:00:00"));
    time.SetMaskMode(1);
    time.SetText(QStringLiteral("21:47:05"));
    FindControl<MaskedTextBox>(*this, "maskedTextBoxDisabled").setEnabled(false);

    // The three boxes share this list, so the indexes below mean the same in each: 0 is
    // "Sidereal", 1 is "Lunar", 2 is "Solar".
    const std::vector<QVariant> rates = {ByLanguage(IsChinese(language), "Sidereal", "恒星速"),
                                         ByLanguage(IsChinese(language), "Lunar", "月球速"),
                                         ByLanguage(IsChinese(language), "Solar", "太阳速")};
    for (const char* name : {"comboBoxUnselected", "comboBoxSelected", "comboBoxDisabled"}) {
      FindControl<ComboBox>(*this, name).Items().AddRange(rates);
    }
    // No index is set for comboBoxUnselected, so that box shows the look without a choice.
    FindControl<ComboBox>(*this, "comboBoxSelected").SetSelectedIndex(1);
    FindControl<ComboBox>(*this, "comboBoxDisabled").SetSelectedIndex(0);
    FindControl<ComboBox>(*this, "comboBoxDisabled").setEnabled(false);

    // With checkBoxOff left as it was created, the four boxes cover each pairing of checked or not
    // with enabled or disabled.
    FindControl<CheckBox>(*this, "checkBoxOn").SetChecked(true);
    FindControl<CheckBox>(*this, "checkBoxOnDisabled").SetChecked(true);
    FindControl<CheckBox>(*this, "checkBoxOffDisabled").setEnabled(false);
    FindControl<CheckBox>(*this, "checkBoxOnDisabled").setEnabled(false);
    // Radio buttons group by parent: the disabled pair gets a parent of its own, or checking one of
    // them would uncheck "North".
    auto* disabledPair = new QWidget(&FindControl<GroupBox>(*this, "groupBoxChoices"));
    for (const char* name : {"radioButtonOffDisabled", "radioButtonOnDisabled"}) {
      auto& radio = FindControl<RadioButton>(*this, name);
      // setParent moves a widget to (0, 0) of its new parent, so the place from the design row is
      // read before and put back after.
      const QPoint at = radio.pos();
      radio.setParent(disabledPair);
      radio.move(at);
      // Changing the parent also hides a widget. Without this call the pair would stay out of the
      // picture even when the window is shown.
      radio.show();
    }
    // The new parent covers the whole group box from its corner (0, 0), so the positions kept
    // above, (12, 244) and (134, 244), mean the same spots as before.
    disabledPair->setGeometry(disabledPair->parentWidget()->rect());
    // A new child lies on top of its siblings, and this one is as large as the group. At the
    // bottom of the stack it leaves mouse input to the boxes and buttons it overlaps.
    disabledPair->lower();
    // "North" and the disabled "on" button can both stay checked because they now have different
    // parents. These calls therefore come after the move above.
    FindControl<RadioButton>(*this, "radioButtonNorth").SetChecked(true);
    FindControl<RadioButton>(*this, "radioButtonOnDisabled").SetChecked(true);
    FindControl<RadioButton>(*this, "radioButtonOffDisabled").setEnabled(false);
    FindControl<RadioButton>(*this, "radioButtonOnDisabled").setEnabled(false);
    // Qt disables the children along with their parent. The check box and the label inside are not
    // disabled themselves, so they show the inherited state.
    FindControl<GroupBox>(*this, "groupBoxDisabled").setEnabled(false);
    FindControl<PictureBox>(*this, "pictureBoxASCOMLogo").SetImage(Fundamentals::LoadPicture("ASCOM.png"));

    // Column widths are device pixels, scaled by the owner for the screen's DPI.
    auto& list = FindControl<ListView>(*this, "listViewLinks");
    // The scale comes from the list itself. At a scale of 1.5 the DPI is 144, and a width of 90
    // becomes 135 device pixels.
    const std::int32_t dpi = DpiForScaling(list.devicePixelRatioF());
    // At 96 DPI the widths add up to 90 + 80 + 80 = 250, which stays within the list's 262.
    list.Columns() = {{ByLanguage(IsChinese(language), "Device", "设备"), ScaleForDpi(90, dpi)},
                      {ByLanguage(IsChinese(language), "Sent", "发送"), ScaleForDpi(80, dpi)},
                      {ByLanguage(IsChinese(language), "Errors", "错误"), ScaleForDpi(80, dpi)}};
    // The rows are added between BeginUpdate and EndUpdate, which have to stay paired.
    list.BeginUpdate();
    const char* devices[][2] = {{"Mount", "赤道仪"}, {"Dome", "圆顶"}, {"Focuser", "调焦座"}};
    // The figures come from a fixed formula, so each run draws the same picture: sent is 1520,
    // then 1520 / 3 + 11 = 517, then 183, and the remainders by 7 give 1, 6 and 1 errors.
    int sent = 1520;
    for (const auto& device : devices) {
      ListViewItem item(ByLanguage(IsChinese(language), device[0], device[1]));
      // The item's own text fills the first column; the sub-items follow from the second on, so
      // their order has to match Columns.
      item.SubItems = {QString::number(sent), QString::number(sent % 7)};
      sent = sent / 3 + 11;
      list.Items().Add(item);
    }
    list.EndUpdate();

    // The tabs are built before the theme is applied, so that by then the page content exists too.
    BuildTabs(language);
    ApplyFormTheme(*this);
  }

 protected:
  // The focus is set when the form loads, not while it is being built. The target is searched by
  // object name through all descendants; a name that matches nothing leaves the focus where it is.
  void OnLoad(const EventArgs&) override {
    auto* target = findChild<QWidget*>(QString::fromUtf8(focusTarget_));
    // The Tab reason tells the control that the keyboard brought the focus, which a control may
    // show differently from a mouse click.
    if (target) target->setFocus(Qt::TabFocusReason);
  }

 private:
  void BuildTabs(int language) {
    auto& tabs = FindControl<TabControl>(*this, "tabControlSample");
    tabs.SetItemSize(160, 48);
    // One row for each tab page. A null icon means a page without a picture, and visible and
    // enabled are passed on unchanged.
    struct PageDesign {
      const char* english;
      const char* chinese;
      const char* icon;
      bool visible;
      bool enabled;
    };
    // The hidden page stands between two visible ones on purpose of the sample: "Dome" has index 3
    // in TabPages but is the third header on the strip, so index and place differ from there on.
    const PageDesign pages[] = {
        {"Main", "主页", nullptr, true, true},
        {"Mount", "赤道仪", "Torvel110-HR.ico", true, true},
        {"Hidden", "隐藏", nullptr, false, true},
        {"Dome", "圆顶", "Velsant Dome.ico", true, false},
        {"Focuser/Rotator", "调焦座/相机旋转器", "Velsant Focuser with Rotator.ico", true, true},
        {"Filter Wheel", "滤镜轮", "Velsant Filter Wheel.ico", true, true},
    };
    for (const PageDesign& design : pages) {
      // The page is held by a shared pointer, and the collection gets its own share before the
      // local one ends with the loop pass.
      auto page = std::make_shared<TabPage>(ByLanguage(IsChinese(language), design.english, design.chinese));
      if (design.icon) page->SetImage(Fundamentals::LoadPicture(design.icon));
      page->SetVisible(design.visible);
      page->SetEnabled(design.enabled);
      tabs.TabPages().Add(page);
    }
    // The first page's content: a small panel of its own, as the main window embeds its panels.
    auto* content = new Form(this);
    // This panel has no rows in kDesign, so names, places and texts are set by hand here. The
    // names are what a fit listing can tell these controls by.
    content->setObjectName(QStringLiteral("panelMain"));
    // The label and the button belong to the panel through their Qt parent, so they are deleted
    // with it and need no owner here.
    auto* label = new Label(content);
    label->setObjectName(QStringLiteral("labelPageContent"));
    label->setGeometry(12, 12, 600, 28);
    label->SetText(ByLanguage(IsChinese(language), "The Dome page is disabled and one page is hidden.",
                              "圆顶页已禁用，另有一页已隐藏。"));
    auto* button = new Button(content);
    button->setObjectName(QStringLiteral("buttonInPage"));
    button->setGeometry(12, 52, 160, 34);
    button->SetText(ByLanguage(IsChinese(language), "Connect", "连接"));
    // Index 0 is "Main", the first row of pages. The loop above has to run first, and a row put
    // before "Main" would receive this panel instead.
    tabs.TabPages()[0]->SetContent(*content);
  }

  // Only the pointer is kept, so the name has to outlive the window. The string literals passed by
  // the registrations below do.
  const char* focusTarget_;
};

// The constant exists for its initialiser, which adds the window to the gallery's list before main
// runs. The lambda makes a new window at each call, as the gallery asks for one per language.
const bool registeredButtonFocus = RegisterWindow("FormsSample", [](int language) {
  return std::make_unique<FormsSample>(language, "buttonFocused");
});
// The same class under a second name, which also gives its pictures their own file names. Only the
// focused control differs: here the masked declination box.
const bool registeredTextFocus = RegisterWindow("FormsSampleTextFocus", [](int language) {
  return std::make_unique<FormsSample>(language, "maskedTextBoxDec");
});

}  // namespace
}  // namespace astrovane::gallery
