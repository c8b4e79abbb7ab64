/*
 * Checks the helpers around windows: saved positions, resources, the dark title bar, the colour
 * pass, and layouts built from static tables. A table row names a control with its place, parent
 * and texts; the layout code builds the controls and gives back rows bound to them, and the
 * caption writer uses those bindings to show another language. Several tests count events or
 * setter calls to see that a repeated pass writes nothing. The colour scheme and the program
 * colours are shared state, so the tests set them before the pass that reads them.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/DesignerLayout.h"
#include "forms/Label.h"
#include "forms/ListView.h"
#include "forms/MaskedTextBox.h"
#include "forms/TabControl.h"
#include "forms/TextBox.h"
#include "forms/Form.h"
#include "forms/FormHostWindow.h"
#include "forms/GroupBox.h"
#include "forms/WindowHelpers.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::forms {
namespace {

namespace F = astrovane::Fundamentals;

// The text may have blanks around it and a plus sign but must be a whole number, and each
// coordinate must lie from 0 to the area's size, ends included: 1920 is used for a width of 1920,
// 1921 is not. On the shifted screen 2000 is refused because it exceeds the width of 1280,
// although that screen starts at 1920. A number too large for an int is refused as well.
TEST(WindowHelpersTest, SavedPositionRules) {
  const ScreenArea area{0, 0, 1920, 1040};
  const ScreenArea shifted{1920, 0, 1280, 1024};  // a second screen: its own X is not used
  struct Case {
    const char* x;
    const char* y;
    ScreenArea area;
    bool used;
  };
  const Case cases[] = {
      {"100", "80", area, true},       {" 100 ", "\t80", area, true},   {"+100", "80", area, true},
      {"100.0", "80", area, false},    {"1e2", "80", area, false},      {"", "80", area, false},
      {"100", "", area, false},        {"-8", "80", area, false},       {"1920", "80", area, true},
      {"1921", "80", area, false},     {"0", "1040", area, true},       {"0", "1041", area, false},
      {"2000", "80", shifted, false},  {"1000", "80", shifted, true},   {"99999999999", "0", area, false},
  };
  for (const Case& c : cases) {
    const auto position = CheckSavedPosition(c.x, c.y, c.area);
    EXPECT_EQ(position.has_value(), c.used) << "'" << c.x << "', '" << c.y << "'";
  }
  EXPECT_EQ(CheckSavedPosition(" 100 ", "80", area), std::make_pair(100, 80));
}

class PositionTest : public ::testing::Test {
 protected:
  // The settings calls need open stores; closing them after each test lets the next one open its
  // own.
  void SetUp() override { F::OpenStores(); }
  void TearDown() override { F::CloseStoresForTesting(); }
};

TEST_F(PositionTest, ASavedPositionComesBackWhenTheWindowOpens) {
  F::SetSetting("FormAlpacaPortSettingsX", "100");
  F::SetSetting("FormAlpacaPortSettingsY", "80");
  Form form;
  form.SetClientSize(300, 200);
  // Restoring in Load puts the position in place while the window opens, so it is already at (100,
  // 80) once shown.
  form.Load.Add([](Form& f, const EventArgs&) {
    F::RestoreFormPosition(f, "FormAlpacaPortSettingsX", "FormAlpacaPortSettingsY");
  });
  // Saving hangs on the closed event, so it is the Close below that writes the settings.
  form.AddFormClosed([](Form& f, const FormClosedEventArgs&) {
    F::SaveFormPosition(f, "FormAlpacaPortSettingsX", "FormAlpacaPortSettingsY");
  });
  form.EnsureHostWindow();
  form.HostWindow()->show();
  EXPECT_EQ(form.HostWindow()->pos(), QPoint(100, 80));
  // The position is saved as it is, even when negative; its range is checked on restoring.
  form.HostWindow()->move(-20, 300);
  form.Close();
  EXPECT_EQ(F::GetSetting("FormAlpacaPortSettingsX"), "-20");
  EXPECT_EQ(F::GetSetting("FormAlpacaPortSettingsY"), "300");

  // -20 is not used: the next window opens where the platform puts it.
  Form next;
  next.Load.Add([](Form& f, const EventArgs&) {
    F::RestoreFormPosition(f, "FormAlpacaPortSettingsX", "FormAlpacaPortSettingsY");
  });
  next.EnsureHostWindow();
  next.HostWindow()->show();
  // Qt sets WA_Moved on a widget that was moved explicitly. Its absence shows that the refused X
  // also kept the valid Y of 300 from being used.
  EXPECT_FALSE(next.HostWindow()->testAttribute(Qt::WA_Moved));
  next.Close();
}

TEST(WindowHelpersTest, ResourcesByShortOrFullName) {
  EXPECT_FALSE(F::LoadBitmap("ASCOM.png").isNull());
  EXPECT_EQ(F::LoadBitmap("ASCOM.png").size(), QSize(48, 56));
  // A resource is found by its bare name or with the Resources/ folder in front.
  EXPECT_NE(F::OpenResourceStream("Torvel110-HR.ico"), nullptr);
  EXPECT_NE(F::OpenResourceStream("Resources/Dir1.png"), nullptr);
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(F::LoadBitmap("Dir" + std::to_string(i) + ".png").size(), QSize(34, 34)) << i;
  }
  EXPECT_FALSE(F::LoadBitmap("STOP_34.png").isNull());
  // A blank or empty name is answered like a missing one, with null and no exception.
  EXPECT_EQ(F::OpenResourceStream("   "), nullptr);
  EXPECT_EQ(F::OpenResourceStream(""), nullptr);
  EXPECT_EQ(F::OpenResourceStream("Missing.png"), nullptr);
  // A missing resource comes back from LoadBitmap as a null image, so callers have to test for it.
  EXPECT_TRUE(F::LoadBitmap("Missing.png").isNull());
  EXPECT_FALSE(Form::LoadWindowIcon().isNull());
  for (const char* icon : {"Velsant Dome.ico", "Velsant Focuser with Rotator.ico", "Velsant Filter Wheel.ico"}) {
    EXPECT_FALSE(F::LoadBitmap(icon).isNull()) << icon;
  }
}

// The attribute number depends on the build: the rows expect 19 for 17763 and 18363, and 20 for
// 18985 and 19041. There is none for the older build 17134, for major version 6 or for a handle of
// 0.
TEST(WindowHelpersTest, DarkTitleBarDecision) {
  struct Case {
    std::uintptr_t handle;
    int major;
    int build;
    std::optional<int> attribute;
  };
  for (const Case& c : {Case{1, 10, 18363, 19}, Case{1, 10, 19041, 20}, Case{1, 10, 17134, std::nullopt},
                        Case{1, 10, 17763, 19}, Case{1, 10, 18985, 20}, Case{0, 10, 19041, std::nullopt},
                        Case{1, 6, 9600, std::nullopt}}) {
    EXPECT_EQ(F::DarkTitleBarAttribute(c.handle, c.major, c.build), c.attribute) << c.build;
  }
  EXPECT_FALSE(F::SetDarkTitleBar(1, true));
}

// A control of the interface for the colour pass, without a kind of its own.
class ProbeControl : public QWidget, public IAstrovaneControl {
 public:
  bool IsEnabled() const override { return isEnabled(); }
  Color ForeColor() const override { return fore; }
  void SetForeColor(const Color& c) override {
    fore = c;
    // Counted because a pass that writes the same colour again could not be seen from the colour
    // alone.
    ++foreSets;
  }
  Color BackColor() const override { return back; }
  void SetBackColor(const Color& c) override { back = c; }
  Color fore = Color::Red();
  // Differs from the backgrounds of both schemes, so a write by the pass would show.
  Color back = Color::FromArgb(0xFF123456);
  int foreSets = 0;
};

TEST(WindowHelpersTest, ThemeStepColoursTheFormAndTheControls) {
  for (bool scheme : {true, false}) {
    // The theme step reads this global, so it has to be set before the step runs.
    F::ColorScheme = scheme;
    Form form;
    auto* enabled = new ProbeControl;
    enabled->setParent(&form);
    auto* disabled = new ProbeControl;
    disabled->setParent(&form);
    // The pass picks gray by the state it finds, so the control is disabled before it.
    disabled->setEnabled(false);
    auto* plain = new QWidget(&form);  // not part of the interface; the theme step still reaches below it
    auto* below = new ProbeControl;
    below->setParent(plain);
    ApplyFormTheme(form);
    const Color fore = scheme ? Color::FromArgb(0xFFFF0000) : Color::FromArgb(0xFF00FF00);
    const Color back = scheme ? Color::Black() : Color::FromArgb(0xFF400040);
    EXPECT_EQ(F::ProgramForeColor(), fore);
    EXPECT_EQ(F::ProgramBackColor(), back);
    EXPECT_EQ(form.ForeColor(), fore);
    EXPECT_EQ(form.BackColor(), back);
    EXPECT_EQ(enabled->fore, fore);
    EXPECT_EQ(disabled->fore, Color::Gray());
    EXPECT_EQ(below->fore, fore);
    EXPECT_EQ(enabled->back, Color::FromArgb(0xFF123456));  // a kind that keeps its background
    // A second pass changes nothing and sets nothing.
    const int sets = enabled->foreSets;
    F::ApplyColors(&form);
    EXPECT_EQ(enabled->foreSets, sets);
    // The pass itself stops at a widget outside the interface.
    below->fore = Color::Red();
    // The green round is the one that tells: there the pass would have turned red into green,
    // while in the other round red is the scheme's own colour.
    F::ApplyColors(plain);
    EXPECT_EQ(below->fore, Color::Red());
    // The form paints its background colour.
    const QImage image = testing::Grab(form);
    EXPECT_EQ(image.pixelColor(2, 2).rgba(), back.ToArgb());
  }
  // The global outlives this test, so it is left at false for the tests that follow.
  F::ColorScheme = false;
}

TEST(WindowHelpersTest, ColourPassOverTextControlsButtonsAndTabPages) {
  // Sets the two colours directly, without choosing a scheme, ahead of the pass that reads them.
  F::SetProgramColors(Color::FromArgb(0xFF00FF00), Color::FromArgb(0xFF400040));
  Form form;
  auto* label = new Label(&form);
  auto* dimmed = new Label(&form);
  dimmed->setEnabled(false);
  auto* text = new TextBox(&form);
  auto* masked = new MaskedTextBox(&form);
  auto* button = new Button(&form);
  auto* tabs = new TabControl(&form);
  auto first = std::make_shared<TabPage>(QStringLiteral("One"));
  auto second = std::make_shared<TabPage>(QStringLiteral("Two"));
  // Only the page is disabled here, not the label put on it: after the pass the page is gray and
  // its label has the program's colour.
  second->SetEnabled(false);
  auto* inFirst = new Label;
  auto* inSecond = new Label;  // on a page that is not shown
  first->SetContent(*inFirst);
  second->SetContent(*inSecond);
  tabs->TabPages().Add(first);
  tabs->TabPages().Add(second);
  // One blue for five controls shows what each kind does with its background: labels go back to
  // transparent, text boxes take the program's colour, and the button keeps the blue.
  const Color blue = Color::FromArgb(0xFF0000FF);
  // The list type is spelled out because the pointers have different types, so none could be
  // deduced.
  for (IAstrovaneControl* c : std::initializer_list<IAstrovaneControl*>{label, dimmed, text, masked, button}) {
    c->SetBackColor(blue);
  }
  F::ApplyColors(&form);
  EXPECT_EQ(label->ForeColor(), Color::FromArgb(0xFF00FF00));
  EXPECT_EQ(dimmed->ForeColor(), Color::Gray());
  EXPECT_EQ(label->BackColor(), Color::Transparent());
  EXPECT_EQ(dimmed->BackColor(), Color::Transparent());
  EXPECT_EQ(text->BackColor(), Color::FromArgb(0xFF400040));
  EXPECT_EQ(masked->BackColor(), Color::FromArgb(0xFF400040));  // derived from the text box
  EXPECT_EQ(button->BackColor(), blue);                        // a button keeps its background
  EXPECT_EQ(button->ForeColor(), Color::FromArgb(0xFF00FF00));
  EXPECT_EQ(first->ForeColor(), Color::FromArgb(0xFF00FF00));
  EXPECT_EQ(second->ForeColor(), Color::Gray());
  EXPECT_EQ(inFirst->ForeColor(), Color::FromArgb(0xFF00FF00));
  EXPECT_EQ(inSecond->ForeColor(), Color::FromArgb(0xFF00FF00));
  // A label that has a parent is deleted by it, so only one left without a parent is deleted here;
  // otherwise it would be deleted twice.
  if (!inSecond->parent()) delete inSecond;
  if (!inFirst->parent()) delete inFirst;
}

TEST(WindowHelpersTest, DesignerTableBuildsNamedPlacedControls) {
  // A row gives the name, left, top, width, height, the texts for languages 0 and 1, and the
  // parent's name. The place counts from the parent, so labelInner lies at (5, 6) within
  // panelInner.
  static const DesignerControl kTable[] = {
      Row<QLabel>("labelPort", 10, 12, 120, 24, "Port", "端口"),
      Row<QWidget>("panelInner", 10, 40, 200, 100),
      Row<QLabel>("labelInner", 5, 6, 80, 20, "Inner", "里面", "panelInner"),
  };
  Form form;
  BuildDesignerLayout(form, kTable);
  auto& label = FindControl<QLabel>(form, "labelPort");
  EXPECT_EQ(label.geometry(), QRect(10, 12, 120, 24));
  EXPECT_EQ(label.text(), QStringLiteral("Port"));
  auto& inner = FindControl<QLabel>(form, "labelInner");
  EXPECT_EQ(inner.parentWidget(), &FindControl<QWidget>(form, "panelInner"));
  EXPECT_EQ(inner.pos(), QPoint(5, 6));
  ApplyDesignerTexts(form, kTable, 1);
  EXPECT_EQ(label.text(), QStringLiteral("端口"));
  ApplyDesignerTexts(form, kTable, 0);
  EXPECT_EQ(inner.text(), QStringLiteral("Inner"));
  // The name exists but its control is no QLabel. The lookup returns a reference and cannot answer
  // with null, so it throws.
  EXPECT_THROW(FindControl<QLabel>(form, "panelInner"), std::logic_error);

  static const DesignerControl kBadTable[] = {Row<QLabel>("labelLost", 0, 0, 10, 10, "x", "x", "missing")};
  Form other;
  // The parent named in the row was not built, so the layout throws instead of placing the label
  // on the form.
  EXPECT_THROW(BuildDesignerLayout(other, kBadTable), std::logic_error);
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
 public:
  int count = 0;
  // Counts and passes on: the base class returns false, so the watched widget still gets the event
  // and paints.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return QObject::eventFilter(watched, event);
  }
};

// The caption writer gives the rows with a text in each language their text, leaves the rows whose
// text is a value alone, and writes nothing that a control shows already: a refresh that writes the
// captions again repaints nothing.
TEST(WindowHelpersTest, TheCaptionWriterWritesOnlyCaptionsAndOnlyWhenTheyChange) {
  // The second text decides what counts as a caption: labelValue has null there and textBoxEntry
  // gives none, so the writer leaves both alone.
  static const DesignerControl kTable[] = {
      Row<GroupBox>("groupBoxSite", 0, 0, 220, 120, "Site", "站点"),
      Row<Button>("buttonApply", 10, 30, 90, 30, "Apply", "应用", "groupBoxSite"),
      Row<CheckBox>("checkBoxDst", 10, 70, 150, 25, "Daylight Saving", "夏令时", "groupBoxSite"),
      Row<Label>("labelValue", 120, 30, 80, 21, "99.99", nullptr, "groupBoxSite"),
      Row<TextBox>("textBoxEntry", 230, 0, 60, 29, "1"),
  };
  QWidget window;
  window.resize(300, 130);
  const std::vector<BoundRow> rows = BuildDesignerLayout(window, kTable);
  ASSERT_EQ(rows.size(), 5u);
  auto& group = FindControl<GroupBox>(window, "groupBoxSite");
  auto& button = FindControl<Button>(window, "buttonApply");
  auto& value = FindControl<Label>(window, "labelValue");
  auto& entry = FindControl<TextBox>(window, "textBoxEntry");
  value.SetText(QStringLiteral("12.50"));  // the window's refresh wrote a value
  entry.SetText(QStringLiteral("7"));      // the user typed
  PaintCounter paints;
  group.installEventFilter(&paints);
  button.installEventFilter(&paints);
  window.show();
  // Waits for the first paint events of the watched widgets, so that they do not get into the
  // later counts.
  ASSERT_TRUE(testing::ProcessEventsUntil([&] { return paints.count >= 2; }));

  WriteCaptions(rows, 1);
  EXPECT_EQ(group.Header(), QStringLiteral("站点"));
  EXPECT_EQ(button.GetText(), QStringLiteral("应用"));
  EXPECT_EQ(FindControl<CheckBox>(window, "checkBoxDst").text(), QStringLiteral("夏令时"));
  EXPECT_EQ(value.GetText(), QStringLiteral("12.50"));
  EXPECT_EQ(entry.GetText(), QStringLiteral("7"));
  // Reset after the captions are written but before events run again: an update is painted from
  // the event loop, so the new captions still count.
  paints.count = 0;
  ASSERT_TRUE(testing::ProcessEventsUntil([&] { return paints.count >= 2; }));  // the changed captions are drawn

  // The same language again: nothing to write, nothing to draw.
  int buttonWrites = 0;
  // Attached only now, so the writes of the first caption pass are not in the count.
  button.TextChanged.Add([&buttonWrites](Button&, const EventArgs&) { ++buttonWrites; });
  paints.count = 0;
  WriteCaptions(rows, 1);
  // A write only schedules its repaint, so the event loop has to run first; a paint count read
  // straight away would be 0 in any case.
  testing::ProcessPendingEvents();
  EXPECT_EQ(buttonWrites, 0);
  EXPECT_EQ(paints.count, 0);

  WriteCaptions(rows, 0);
  EXPECT_EQ(group.Header(), QStringLiteral("Site"));
  EXPECT_EQ(button.GetText(), QStringLiteral("Apply"));
  // One write for the way back to language 0, and none from the pass before it.
  EXPECT_EQ(buttonWrites, 1);
  EXPECT_EQ(value.GetText(), QStringLiteral("12.50"));
}

TEST(WindowHelpersTest, RowsThatHoldUserTextShortenIt) {
  // The mark turns on eliding for a label or a button, while a text box keeps it as a flag of its
  // own. The unmarked row shows that eliding is off by default.
  static const DesignerControl kTable[] = {
      HoldsUserText(Row<Label>("labelName", 0, 0, 60, 21, "Name", "名称")),
      HoldsUserText(Row<Button>("buttonName", 0, 30, 60, 28, "Open", "打开")),
      Row<Label>("labelPlain", 0, 60, 60, 21, "Plain", "普通"),
      HoldsUserText(Row<TextBox>("textBoxName", 0, 90, 60, 29)),
  };
  Form form;
  BuildDesignerLayout(form, kTable);
  EXPECT_TRUE(FindControl<Label>(form, "labelName").ElidesText());
  EXPECT_TRUE(FindControl<Button>(form, "buttonName").ElidesText());
  EXPECT_FALSE(FindControl<Label>(form, "labelPlain").ElidesText());
  EXPECT_TRUE(FindControl<TextBox>(form, "textBoxName").HoldsUserText());
  static const DesignerControl kBadTable[] = {HoldsUserText(Row<QWidget>("panelName", 0, 0, 60, 29))};
  Form other;
  // A plain QWidget is not one of the kinds that can hold user text, so the mark on it is refused.
  EXPECT_THROW(BuildDesignerLayout(other, kBadTable), std::logic_error);
}

// Rows name these fields by pointer to member, and the build stores the new controls in them. They
// start as null, so a field that was not filled can be told.
struct DesignerOwner {
  QWidget* panelOuter = nullptr;
  QLabel* labelName = nullptr;
};
struct OtherDesignerOwner {
  QLabel* labelName = nullptr;
};

TEST(DesignerLayoutTest, RowsFillTheirOwnersFieldsAcrossTables) {
  // The table is static because bound rows point at the table's own rows, as the comparison with
  // &kSecond[1] below shows; it has to outlive them.
  static const DesignerControl kFirst[] = {
      Row<&DesignerOwner::panelOuter>("panelOuter", 4, 4, 200, 100),
  };
  // The first row names no field and is built all the same. The second has its parent in the other
  // table, so that table has to be built first: an unknown parent throws.
  static const DesignerControl kSecond[] = {
      Row<QLabel>("labelFree", 0, 0, 50, 20, "Free"),
      Row<&DesignerOwner::labelName>("labelName", 6, 8, 80, 20, "Name", "名称", "panelOuter"),
  };
  Form form;
  DesignerOwner owner;
  DesignerLayoutBuilder layout(form);
  layout.Build(kFirst, owner);
  layout.Build(kSecond, owner);
  ASSERT_NE(owner.labelName, nullptr);
  EXPECT_EQ(owner.panelOuter, &FindControl<QWidget>(form, "panelOuter"));
  EXPECT_EQ(owner.labelName, &FindControl<QLabel>(form, "labelName"));
  EXPECT_EQ(owner.labelName->parentWidget(), owner.panelOuter);
  EXPECT_EQ(owner.labelName->text(), QStringLiteral("Name"));
  // Every row of both tables, bound to the control built from it.
  ASSERT_EQ(layout.BoundRows().size(), 3u);
  // Bound rows run on across the Build calls: index 0 is panelOuter, 1 is labelFree and 2 is
  // labelName.
  EXPECT_EQ(layout.BoundRows()[2].row, &kSecond[1]);
  EXPECT_EQ(layout.BoundRows()[2].control, owner.labelName);

  // A row meant for another owner, or for none, is a programming error.
  Form other;
  OtherDesignerOwner wrong;
  // The row's field belongs to DesignerOwner, so it cannot be filled in an object of another type;
  // without an owner there is nowhere to store the control.
  EXPECT_THROW(DesignerLayoutBuilder(other).Build(kFirst, wrong), std::logic_error);
  EXPECT_THROW(BuildDesignerLayout(other, kFirst), std::logic_error);
  EXPECT_EQ(wrong.labelName, nullptr);
}

struct RepeatedOwner {
  // The braces set the slots to null, so a slot that no row filled is noticed.
  std::array<Label*, 3> terms{};
  Button* buttonRead = nullptr;
};

// A repeated group fills one slot of an array field per row; the window's title is a row of its table
// that makes no control, and the caption writer gives it the title of the language.
TEST(DesignerLayoutTest, SlotsOfRepeatedControlsAndTheTitleRow) {
  // The number in front of a name is the slot. The rows come in the order 2, 0, 1, so the checks
  // below would fail if slots were filled in row order.
  static const DesignerControl kTable[] = {
      TitleRow("Model", "模型"),
      Row<&RepeatedOwner::terms>(2, "label3", 0, 60, 80, 21, "Third", "第三"),
      Row<&RepeatedOwner::terms>(0, "label1", 0, 0, 80, 21, "First", "第一"),
      Row<&RepeatedOwner::buttonRead>("buttonRead", 90, 0, 80, 30, "Read", "读取"),
      Row<&RepeatedOwner::terms>(1, "label2", 0, 30, 80, 21, "Second", "第二"),
  };
  Form form;
  RepeatedOwner owner;
  DesignerLayoutBuilder layout(form);
  layout.Build(kTable, owner);
  // These stop the test on a null slot, because the following lines go through the pointers.
  ASSERT_NE(owner.terms[0], nullptr);
  ASSERT_NE(owner.terms[1], nullptr);
  ASSERT_NE(owner.terms[2], nullptr);
  EXPECT_EQ(owner.terms[0]->objectName(), QStringLiteral("label1"));
  EXPECT_EQ(owner.terms[1]->objectName(), QStringLiteral("label2"));
  EXPECT_EQ(owner.terms[2]->objectName(), QStringLiteral("label3"));
  EXPECT_EQ(owner.buttonRead, &FindControl<Button>(form, "buttonRead"));
  // The title made nothing: the form holds the four controls only, and shows the English title.
  EXPECT_EQ(form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 4);
  EXPECT_EQ(form.Text(), QStringLiteral("Model"));
  // Five bound rows for four controls: the title row is bound as well, at index 0, to the form
  // itself.
  ASSERT_EQ(layout.BoundRows().size(), 5u);
  EXPECT_EQ(layout.BoundRows()[0].control, &form);

  WriteCaptions(layout.BoundRows(), 1);
  EXPECT_EQ(form.Text(), QStringLiteral("模型"));
  EXPECT_EQ(owner.terms[1]->GetText(), QStringLiteral("第二"));
  // This call needs only the form and the table, not the bound rows, and it writes the title too.
  ApplyDesignerTexts(form, kTable, 0);
  EXPECT_EQ(form.Text(), QStringLiteral("Model"));
  EXPECT_EQ(owner.buttonRead->GetText(), QStringLiteral("Read"));

  // A slot outside the field is a programming error.
  static const DesignerControl kBadTable[] = {Row<&RepeatedOwner::terms>(3, "label4", 0, 0, 80, 21)};
  Form other;
  RepeatedOwner wrong;
  // The array has slots 0 to 2, so 3 is refused. std::out_of_range is itself a std::logic_error,
  // so one handler for the latter catches this and the other table errors.
  EXPECT_THROW(DesignerLayoutBuilder(other).Build(kBadTable, wrong), std::out_of_range);
}

// A list's column captions live in its row: the layout gives it its columns, the caption writer their
// captions in a language; a row with columns on a control that is no list is a programming error.
TEST(DesignerLayoutTest, AListTakesItsColumnsFromItsRow) {
  // Each entry holds the caption for language 0, the caption for language 1 and the column's
  // width.
  static constexpr ColumnCaption kColumns[] = {{"Device", "设备", 140}, {"Receive", "接收", 70}};
  static const DesignerControl kTable[] = {WithColumns(Row<ListView>("listViewLinks", 0, 0, 300, 100), kColumns)};
  Form form;
  const std::vector<BoundRow> rows = BuildDesignerLayout(form, kTable);
  auto& list = FindControl<ListView>(form, "listViewLinks");
  ASSERT_EQ(list.Columns().size(), 2u);
  // The build already shows the captions of language 0, before a caption pass has run.
  EXPECT_EQ(list.Columns()[0].Text, QStringLiteral("Device"));
  EXPECT_EQ(list.Columns()[1].Width, 70);
  WriteCaptions(rows, 1);
  EXPECT_EQ(list.Columns()[0].Text, QStringLiteral("设备"));
  EXPECT_EQ(list.Columns()[1].Text, QStringLiteral("接收"));
  WriteCaptions(rows, 0);
  EXPECT_EQ(list.Columns()[1].Text, QStringLiteral("Receive"));

  static const DesignerControl kBadTable[] = {WithColumns(Row<Label>("labelLinks", 0, 0, 300, 21), kColumns)};
  Form other;
  EXPECT_THROW(BuildDesignerLayout(other, kBadTable), std::logic_error);
}

// A control whose design text is not its caption shows the design text until the first caption pass,
// which writes the caption of the language.
TEST(DesignerLayoutTest, ADesignTextShowsUntilTheFirstCaptionPass) {
  // The row keeps its two captions; the wrapper adds a third text, which the build shows in place
  // of the first.
  static const DesignerControl kTable[] = {
      WithDesignText(Row<Button>("buttonKeep", 0, 0, 120, 30, "Keep moving", "保持原方向运动"), "Do nothing")};
  Form form;
  const std::vector<BoundRow> rows = BuildDesignerLayout(form, kTable);
  auto& button = FindControl<Button>(form, "buttonKeep");
  EXPECT_EQ(button.GetText(), QStringLiteral("Do nothing"));
  // Language 0 has to be written as well, since the build left the design text on the button.
  WriteCaptions(rows, 0);
  EXPECT_EQ(button.GetText(), QStringLiteral("Keep moving"));
  WriteCaptions(rows, 1);
  EXPECT_EQ(button.GetText(), QStringLiteral("保持原方向运动"));
}

// A state's caption in both languages is written only when the control does not show it already.
TEST(DesignerLayoutTest, AStateCaptionIsWrittenOnlyWhenItChanges) {
  static constexpr Caption kMoving{"Moving", "移动中"};
  static constexpr Caption kStopped{"Stopped", "停止"};
  Button button;
  int writes = 0;
  button.TextChanged.Add([&writes](Button&, const EventArgs&) { ++writes; });
  // The writes add up, as the rows run in order on one button. Moving in language 0 gives 1 and,
  // repeated, still 1; language 1 gives 2; Stopped in language 1 gives 3. Language -1 takes the
  // first text and gives 4, and language 0 then asks for the same text, so it stays at 4.
  const struct {
    const Caption* caption;
    int language;
    const char* shown;
    int writes;
  } cases[] = {
      {&kMoving, 0, "Moving", 1}, {&kMoving, 0, "Moving", 1}, {&kMoving, 1, "移动中", 2},
      {&kStopped, 1, "停止", 3},  {&kStopped, -1, "Stopped", 4}, {&kStopped, 0, "Stopped", 4},
  };
  for (const auto& c : cases) {
    WriteCaption(button, *c.caption, c.language);
    EXPECT_EQ(button.GetText(), QString::fromUtf8(c.shown)) << c.shown;
    EXPECT_EQ(writes, c.writes) << c.shown;
  }
}

}  // namespace
}  // namespace astrovane::forms
