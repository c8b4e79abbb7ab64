#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/FormHostWindow.h"
#include "tests/common/ui/UiTestEnvironment.h"
#include "tests/forms/ShownWindow.h"

namespace astrovane::forms {
namespace {

using testing::Near;
using testing::ProcessEventsUntil;
using testing::ProcessPendingEvents;

// A shown, active window with one button (at 20,20, 120x40) and a text box to take the focus, on a
// plain background of a known colour. Pointer input goes through the window, as a real pointer's
// does, so Qt's grab and blocking rules apply.
struct ButtonWindow {
  static constexpr QRgb kBackground = 0xFF204060;

  ButtonWindow() {
    window.setObjectName("buttonTestWindow");
    window.resize(320, 200);
    testing::FillPlain(window, kBackground);
    container = new QWidget(&window);
    container->setGeometry(0, 0, 320, 120);
    button = new Button(container);
    button->setObjectName("buttonTest");
    button->setGeometry(20, 20, 120, 40);
    other = new QLineEdit(&window);
    other->setGeometry(20, 140, 120, 30);
    button->AddMouseDown([this](ButtonBase& sender, const MouseEventArgs&) {
      EXPECT_EQ(&sender, button);
      log.push_back("down");
    });
    button->AddMouseUp([this](ButtonBase& sender, const MouseEventArgs&) {
      EXPECT_EQ(&sender, button);
      log.push_back("up");
    });
    QObject::connect(button, &QPushButton::clicked, [this] { log.push_back("click"); });
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    // Qt drops a move to where the pointer already is; two moves put it surely off the button.
    Move(OffButton() + QPoint(1, 1));
    Move(OffButton());
  }

  QWindow* Handle() { return window.windowHandle(); }
  // Window coordinates of a point on the button.
  QPoint OnButton(int x = 30, int y = 20) const { return button->mapTo(&window, QPoint(x, y)); }
  QPoint OffButton() const { return QPoint(260, 180); }

  void Press(Qt::MouseButton which = Qt::LeftButton) { QTest::mousePress(Handle(), which, {}, OnButton()); }
  void Release(Qt::MouseButton which = Qt::LeftButton, QPoint at = {}) {
    QTest::mouseRelease(Handle(), which, {}, at.isNull() ? OnButton() : at);
  }
  void Move(QPoint to) { QTest::mouseMove(Handle(), to); }

  int Count(const std::string& what) const { return static_cast<int>(std::count(log.begin(), log.end(), what)); }

  // Declared first: a window torn down during a press still hides its button, which reports MouseUp.
  std::vector<std::string> log;
  QWidget window;
  QWidget* container = nullptr;
  Button* button = nullptr;
  QLineEdit* other = nullptr;
};

struct PressCase {
  const char* name;
  // Drives the pointer and whatever ends the press; checks what must hold at the moment it ends.
  std::function<void(ButtonWindow&)> run;
  int downs;
  int ups;
  int clicks;
};

// MouseDown and MouseUp come once per press, whatever ends it; MouseUp comes the moment the press is
// lost, not at some later release.
TEST(ButtonBaseTest, MouseDownAndMouseUpOncePerPress) {
  const PressCase cases[] = {
      {"press and release on the button",
       [](ButtonWindow& w) {
         w.Press();
         EXPECT_TRUE(w.button->IsMouseDown());
         EXPECT_EQ(w.log, (std::vector<std::string>{"down"}));
         w.Release();
         // The click comes first, MouseUp after it.
         EXPECT_EQ(w.log, (std::vector<std::string>{"down", "click", "up"}));
       },
       1, 1, 1},
      {"drag out and back in several times, release on the button",
       [](ButtonWindow& w) {
         QSignalSpy pressed(w.button, &QPushButton::pressed);
         w.Press();
         for (int i = 0; i < 3; ++i) {
           w.Move(w.OffButton());
           w.Move(w.OnButton(40, 25));
         }
         // Qt raised its own pressed again on every return; MouseDown came once.
         EXPECT_EQ(pressed.count(), 4);
         EXPECT_EQ(w.Count("down"), 1);
         EXPECT_EQ(w.Count("up"), 0);
         w.Release();
       },
       1, 1, 1},
      {"drag out and release outside",
       [](ButtonWindow& w) {
         w.Press();
         w.Move(w.OffButton());
         EXPECT_EQ(w.Count("up"), 0);
         w.Release(Qt::LeftButton, w.OffButton());
       },
       1, 1, 0},
      {"right button",
       [](ButtonWindow& w) {
         w.Press(Qt::RightButton);
         EXPECT_TRUE(w.button->IsMouseDown());
         w.Release(Qt::RightButton);
       },
       1, 1, 0},
      {"middle button",
       [](ButtonWindow& w) {
         w.Press(Qt::MiddleButton);
         w.Release(Qt::MiddleButton);
       },
       1, 1, 0},
      {"a second pointer button during the press belongs to the same press",
       [](ButtonWindow& w) {
         w.Press(Qt::LeftButton);
         w.Press(Qt::RightButton);
         EXPECT_EQ(w.Count("down"), 1);
         w.Release(Qt::RightButton);
         EXPECT_EQ(w.Count("up"), 1);
         w.Release(Qt::LeftButton);
       },
       1, 1, 1},
      {"a release without a press raises nothing",
       [](ButtonWindow& w) {
         w.Press();
         w.Release();
         w.Release();
       },
       1, 1, 1},
      {"double click is two presses",
       [](ButtonWindow& w) { QTest::mouseDClick(w.Handle(), Qt::LeftButton, {}, w.OnButton()); },
       2, 2, 2},
      {"button hidden while pressed",
       [](ButtonWindow& w) {
         w.Press();
         w.button->hide();
         EXPECT_EQ(w.Count("up"), 1);
         w.Release();
         w.button->show();
       },
       1, 1, 0},
      {"its parent hidden while pressed",
       [](ButtonWindow& w) {
         w.Press();
         w.container->hide();
         EXPECT_EQ(w.Count("up"), 1);
         w.Release();
       },
       1, 1, 0},
      {"window closed while pressed",
       [](ButtonWindow& w) {
         w.Press();
         w.window.close();
         EXPECT_EQ(w.Count("up"), 1);
       },
       1, 1, 0},
      {"button disabled while pressed",
       [](ButtonWindow& w) {
         w.Press();
         w.button->setEnabled(false);
         EXPECT_EQ(w.Count("up"), 1);
         w.Release();
         w.button->setEnabled(true);
       },
       1, 1, 0},
      {"its parent disabled while pressed",
       [](ButtonWindow& w) {
         w.Press();
         w.container->setEnabled(false);
         EXPECT_EQ(w.Count("up"), 1);
         w.Release();
       },
       1, 1, 0},
      {"focus moved to another control while pressed",
       [](ButtonWindow& w) {
         w.Press();
         w.other->setFocus(Qt::TabFocusReason);
         EXPECT_EQ(w.Count("up"), 1);
         w.Release();
       },
       1, 1, 0},
      {"window deactivated while pressed",
       [](ButtonWindow& w) {
         w.Press();
         QWidget another;
         another.resize(100, 100);
         another.show();
         another.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&another));
         EXPECT_FALSE(w.window.isActiveWindow());
         EXPECT_EQ(w.Count("up"), 1);
         w.Release();
       },
       1, 1, 0},
      {"modal box opened while pressed",
       [](ButtonWindow& w) {
         w.Press();
         QDialog box(&w.window);
         box.setWindowModality(Qt::ApplicationModal);
         box.resize(120, 80);
         box.show();
         EXPECT_EQ(w.Count("up"), 1);
         // The release goes nowhere: the window is blocked.
         w.Release();
         box.close();
       },
       1, 1, 0},
      {"modal box run from a MouseDown handler",
       [](ButtonWindow& w) {
         bool upInsideBox = false;
         const auto token = w.button->AddMouseDown([&](ButtonBase&, const MouseEventArgs&) {
           QDialog box(&w.window);
           box.setModal(true);
           QTimer::singleShot(0, &box, [&] {
             upInsideBox = w.Count("up") == 1;
             box.reject();
           });
           box.exec();
         });
         w.Press();
         w.button->MouseDown.Remove(token);
         EXPECT_TRUE(upInsideBox);
         w.Release();
       },
       1, 1, 0},
      {"popup menu opened while pressed takes the release",
       [](ButtonWindow& w) {
         w.Press();
         QMenu menu;
         menu.addAction("item");
         menu.popup(w.window.mapToGlobal(QPoint(200, 20)));
         ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
         QTest::mouseRelease(menu.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
         EXPECT_EQ(w.Count("up"), 1);
         menu.close();
       },
       1, 1, 0},
      {"a lost press does not come back when the pointer returns",
       [](ButtonWindow& w) {
         w.Press();
         w.other->setFocus(Qt::TabFocusReason);
         w.Move(w.OffButton());
         w.Move(w.OnButton(50, 20));
         EXPECT_FALSE(w.button->isDown());
         w.Release();
       },
       1, 1, 0},
      {"a new press after a lost one",
       [](ButtonWindow& w) {
         w.Press();
         w.button->setEnabled(false);
         w.Release();
         w.button->setEnabled(true);
         w.Press();
         w.Release();
       },
       2, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonWindow w;
    c.run(w);
    ProcessPendingEvents();
    EXPECT_EQ(w.Count("down"), c.downs);
    EXPECT_EQ(w.Count("up"), c.ups);
    EXPECT_EQ(w.Count("click"), c.clicks);
    EXPECT_FALSE(w.button->IsMouseDown());
    EXPECT_FALSE(w.button->isDown());
  }
}

// The hold-to-move buttons sit on forms, and the program's boxes are forms shown by ShowDialog: with
// an owner the box blocks the owner's window, without one it takes the activation. Either ends the
// press before the box's loop runs.
TEST(ButtonBaseTest, DialogFormOpenedDuringThePressEndsIt) {
  for (const bool withOwner : {true, false}) {
    SCOPED_TRACE(withOwner ? "with owner" : "without owner");
    Form owner;
    owner.SetClientSize(300, 150);
    auto* button = new Button(&owner);
    button->setGeometry(20, 20, 120, 40);
    owner.EnsureHostWindow();
    QWidget* window = owner.HostWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    int downs = 0;
    int ups = 0;
    int upsWhileBoxOpen = -1;
    button->AddMouseUp([&](ButtonBase&, const MouseEventArgs&) { ++ups; });
    button->AddMouseDown([&](ButtonBase&, const MouseEventArgs&) {
      ++downs;
      Form box;
      box.SetClientSize(120, 60);
      QTimer::singleShot(0, &box, [&] {
        testing::ProcessEventsUntil([&] { return ups > 0; }, std::chrono::seconds(10));
        upsWhileBoxOpen = ups;
        box.SetDialogResult(DialogResult::OK);
      });
      EXPECT_EQ(Form::ShowDialog(box, withOwner ? &owner : nullptr), DialogResult::OK);
    });
    const QPoint at = button->mapTo(window, QPoint(30, 20));
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(upsWhileBoxOpen, 1);
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, at);
    ProcessPendingEvents();
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_FALSE(button->IsMouseDown());
    owner.Close();
  }
}

TEST(ButtonBaseTest, KeyboardPressIsNoPointerPress) {
  ButtonWindow w;
  w.button->setFocus(Qt::TabFocusReason);
  QTest::keyClick(w.button, Qt::Key_Space);
  EXPECT_EQ(w.log, (std::vector<std::string>{"click"}));
}

TEST(ButtonBaseTest, RaiseMouseUpOnlyAfterAPress) {
  ButtonWindow w;
  w.button->RaiseMouseUp();
  EXPECT_TRUE(w.log.empty());
  w.Press();
  w.button->RaiseMouseUp();
  w.button->RaiseMouseUp();
  EXPECT_EQ(w.Count("up"), 1);
  w.Release();
  EXPECT_EQ(w.Count("up"), 1);
}

// ---- looks

// A colour drawn at an opacity over a background.
QRgb Over(QRgb colour, double alpha, QRgb background) {
  auto mix = [&](int c, int b) { return static_cast<int>(std::lround(c * alpha + b * (1.0 - alpha))); };
  return qRgb(mix(qRed(colour), qRed(background)), mix(qGreen(colour), qGreen(background)),
              mix(qBlue(colour), qBlue(background)));
}

bool Settled(const Button& b) { return b.Opacity() == b.TargetOpacity() && b.Scale() == b.TargetScale(); }

struct Sample {
  QRgb background;  // inside, left of the caption
  QRgb border;      // the left edge, half-way down
  QRgb text;        // the middle of the caption (a full block character)
  QRgb edge;        // the top-left corner pixel
};

Sample Look(ButtonWindow& w) {
  EXPECT_TRUE(ProcessEventsUntil([&] { return Settled(*w.button); }));
  const QImage image = testing::Grab(w.window);
  const QPoint origin = w.button->mapTo(&w.window, QPoint(0, 0));
  const QRect r = w.button->geometry();
  return Sample{image.pixel(origin + QPoint(5, r.height() / 2)), image.pixel(origin + QPoint(0, r.height() / 2)),
                image.pixel(origin + QPoint(r.width() / 2, r.height() / 2)), image.pixel(origin)};
}

TEST(ButtonTest, LooksByState) {
  const QRgb parent = ButtonWindow::kBackground;
  ButtonWindow w;
  w.button->SetText(QString::fromUtf8("\u2588\u2588\u2588"));

  // Normal: black background, the red caption, the border red at alpha 160.
  Sample s = Look(w);
  EXPECT_EQ(w.button->CurrentLook(), Button::Look::Normal);
  EXPECT_TRUE(Near(s.background, qRgb(0, 0, 0)));
  EXPECT_TRUE(Near(s.text, qRgb(255, 0, 0)));
  EXPECT_TRUE(Near(s.border, Over(qRgb(255, 0, 0), 160 / 255.0, qRgb(0, 0, 0))));

  // Pointer over it: background +16, border +24, opacity 0.98.
  w.Move(w.OnButton());
  s = Look(w);
  EXPECT_EQ(w.button->CurrentLook(), Button::Look::PointerOver);
  QRgb back = Over(qRgb(16, 16, 16), 0.98, parent);
  EXPECT_TRUE(Near(s.background, back));
  EXPECT_TRUE(Near(s.text, Over(qRgb(255, 0, 0), 0.98, back)));
  EXPECT_EQ(w.button->BorderColor().rgba(), 0xA0FF1818u);

  // Pressed: background +24, border +48 (#A0FF3030), caption unshifted, opacity 0.94, scaled to 0.97
  // about the centre, so the corner shows the window behind.
  w.Press();
  s = Look(w);
  EXPECT_EQ(w.button->CurrentLook(), Button::Look::Pressed);
  EXPECT_DOUBLE_EQ(w.button->Scale(), 0.97);
  EXPECT_EQ(w.button->BorderColor().rgba(), 0xA0FF3030u);
  EXPECT_EQ(w.button->TextColor().rgba(), 0xFFFF0000u);
  back = Over(qRgb(24, 24, 24), 0.94, parent);
  EXPECT_TRUE(Near(s.background, back));
  EXPECT_TRUE(Near(s.text, Over(qRgb(255, 0, 0), 0.94, back)));
  EXPECT_TRUE(Near(s.edge, parent));
  w.Release();

  // Disabled: #FFA0A0A0 on #FF383838 with border #FF606060 at opacity 0.85, whatever the colours,
  // and never the pressed scale.
  w.button->SetForeColor(Color::FromArgb(0xFF00FF00));
  w.button->SetBackColor(Color::FromArgb(0xFF0000FF));
  w.Press();
  w.button->setEnabled(false);
  s = Look(w);
  EXPECT_EQ(w.button->CurrentLook(), Button::Look::Disabled);
  EXPECT_DOUBLE_EQ(w.button->Scale(), 1.0);
  back = Over(qRgb(0x38, 0x38, 0x38), 0.85, parent);
  EXPECT_TRUE(Near(s.background, back));
  EXPECT_TRUE(Near(s.text, Over(qRgb(0xA0, 0xA0, 0xA0), 0.85, back)));
  EXPECT_TRUE(Near(s.border, Over(qRgb(0x60, 0x60, 0x60), 0.85, back)));
  w.Release();

  // Back to normal with the new colours.
  w.button->setEnabled(true);
  w.Move(w.OffButton());
  s = Look(w);
  EXPECT_EQ(w.button->CurrentLook(), Button::Look::Normal);
  EXPECT_TRUE(Near(s.background, qRgb(0, 0, 255)));
  EXPECT_TRUE(Near(s.text, qRgb(0, 255, 0)));
}

TEST(ButtonTest, TransparentBackgroundStaysTransparentInEveryLook) {
  const QRgb parent = ButtonWindow::kBackground;
  ButtonWindow w;
  w.button->SetBackColor(Color::FromArgb(0x00000000));
  EXPECT_TRUE(Near(Look(w).background, parent));
  w.Move(w.OnButton());
  EXPECT_EQ(w.button->CurrentLook(), Button::Look::PointerOver);
  EXPECT_TRUE(Near(Look(w).background, parent));
  w.Press();
  EXPECT_EQ(w.button->CurrentLook(), Button::Look::Pressed);
  const Sample s = Look(w);
  EXPECT_TRUE(Near(s.background, parent));
  // The border still shows the (shifted) fore colour at alpha 160.
  EXPECT_EQ(w.button->BorderColor().rgba(), 0xA0FF3030u);
  w.Release();
}

TEST(ButtonTest, ShiftColor) {
  EXPECT_EQ(Button::ShiftColor(Color::FromArgb(0xFF383838), 24), Color::FromArgb(0xFF505050));
  EXPECT_EQ(Button::ShiftColor(Color::FromArgb(0xFFF0F0F0), 24), Color::FromArgb(0xFFFFFFFF));
  EXPECT_EQ(Button::ShiftColor(Color::FromArgb(0x00000000), 16), Color::FromArgb(0x00101010));
  EXPECT_EQ(Button::ShiftColor(Color::FromArgb(0xFF102030), -32), Color::FromArgb(0xFF000010));
  // A known colour comes back as an ARGB colour.
  const Color shifted = Button::ShiftColor(Color::Red(), 0);
  EXPECT_FALSE(shifted.IsKnownColor());
  EXPECT_EQ(shifted, Color::FromArgb(0xFFFF0000));
}

TEST(ButtonTest, InitialState) {
  Button b;
  EXPECT_EQ(b.ForeColor(), Color::Red());
  EXPECT_EQ(b.BackColor(), Color::Black());
  EXPECT_EQ(b.GetText(), "");
  EXPECT_EQ(b.Padding(), QMargins(8, 2, 8, 2));
  EXPECT_EQ(b.font().pixelSize(), 14);
  EXPECT_EQ(b.minimumSize(), QSize(0, 0));
  EXPECT_DOUBLE_EQ(b.Opacity(), 1.0);
  EXPECT_DOUBLE_EQ(b.Scale(), 1.0);
  EXPECT_EQ(AsAstrovaneControl(&b), static_cast<IAstrovaneControl*>(&b));
}

QPixmap Plain(QColor colour) {
  QPixmap picture(16, 16);
  picture.fill(colour);
  return picture;
}

TEST(ButtonTest, TextAndPicture) {
  ButtonWindow w;
  int changes = 0;
  w.button->TextChanged.Add([&](Button&, const EventArgs&) { ++changes; });

  // The test's own copy shares the pixels while the button holds the picture too.
  QPixmap watch = Plain(Qt::green);
  w.button->SetImage(watch);
  EXPECT_FALSE(watch.isDetached());
  EXPECT_TRUE(w.button->ShowsPicture());
  EXPECT_EQ(w.button->Padding(), QMargins(0, 0, 0, 0));
  EXPECT_EQ(changes, 0);
  // The picture fills the button's height (40 less the border), centred.
  QImage image = testing::Grab(*w.button);
  EXPECT_TRUE(Near(image.pixel(60, 20), qRgb(0, 255, 0)));
  EXPECT_TRUE(Near(image.pixel(60 - 22, 20), qRgb(0, 0, 0)));

  w.button->SetText("OK");
  EXPECT_FALSE(w.button->ShowsPicture());
  EXPECT_EQ(w.button->GetText(), "OK");
  EXPECT_EQ(w.button->text(), "OK");
  EXPECT_EQ(w.button->Padding(), QMargins(8, 2, 8, 2));
  EXPECT_EQ(changes, 1);
  image = testing::Grab(*w.button);
  EXPECT_FALSE(Near(image.pixel(60, 20), qRgb(0, 255, 0)));

  // The same text again still raises TextChanged.
  w.button->SetText("OK");
  EXPECT_EQ(changes, 2);

  // A blank text shows the picture again and reads as empty.
  w.button->SetText(" ");
  EXPECT_TRUE(w.button->ShowsPicture());
  EXPECT_EQ(w.button->GetText(), "");
  EXPECT_EQ(changes, 3);

  // The same picture again is kept; another one replaces it and the old one is let go.
  w.button->SetImage(w.button->Image());
  EXPECT_FALSE(watch.isDetached());
  const QPixmap red = Plain(Qt::red);
  w.button->SetImage(red);
  EXPECT_TRUE(watch.isDetached());
  EXPECT_EQ(w.button->Image(), Picture(red));
  image = testing::Grab(*w.button);
  EXPECT_TRUE(Near(image.pixel(60, 20), qRgb(255, 0, 0)));

  // A null picture (what LoadBitmap gives for a missing one) is no picture.
  w.button->SetImage(QPixmap());
  EXPECT_TRUE(w.button->Image().IsNull());
  EXPECT_FALSE(w.button->ShowsPicture());
  w.button->SetImage(red);
  EXPECT_TRUE(w.button->ShowsPicture());
  w.button->SetImage(QPixmap());
  EXPECT_FALSE(w.button->ShowsPicture());

  // No picture and no text: an empty text button.
  w.button->SetImage(Picture());
  EXPECT_FALSE(w.button->ShowsPicture());
  EXPECT_EQ(w.button->GetText(), "");
  EXPECT_EQ(w.button->Padding(), QMargins(8, 2, 8, 2));
}

TEST(ButtonTest, CaptionShowsAmpersandAsIs) {
  Button b;
  b.SetText("Mount && Dome & more");
  EXPECT_EQ(b.GetText(), "Mount && Dome & more");
  b.SetText(QString());
  EXPECT_EQ(b.GetText(), "");
}

TEST(ButtonTest, ColourChangesReapplyTheLook) {
  Button b;
  b.SetForeColor(Color::FromArgb(0xFF00FF00));
  EXPECT_EQ(b.TextColor().rgba(), 0xFF00FF00u);
  EXPECT_EQ(b.BorderColor().rgba(), 0xA000FF00u);
  b.SetBackColor(Color::FromArgb(0xFF102030));
  EXPECT_EQ(b.BackgroundColor().rgba(), 0xFF102030u);
  b.setEnabled(false);
  EXPECT_EQ(b.TextColor().rgba(), 0xFFA0A0A0u);
  EXPECT_EQ(b.BackgroundColor().rgba(), 0xFF383838u);
  EXPECT_EQ(b.BorderColor().rgba(), 0xFF606060u);
  EXPECT_DOUBLE_EQ(b.TargetOpacity(), 0.85);
  // Colours keep their stored values while disabled.
  EXPECT_EQ(b.ForeColor(), Color::FromArgb(0xFF00FF00));
}

}  // namespace
}  // namespace astrovane::forms
