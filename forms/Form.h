#pragma once
#include <cstdint>
#include <functional>

#include <QAbstractButton>
#include <QIcon>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "forms/Color.h"
#include "forms/Event.h"
#include "forms/IAstrovaneControl.h"

class QScreen;
class QWindow;

namespace astrovane::forms {

class FormHostWindow;

// Forms set these as numbers, so every value is kept; the unnamed ones behave as the notes say.
enum class FormBorderStyle : std::int32_t { Sizable = 0, FixedSingle = 1, None = 2 };  // others: fixed
enum class FormWindowState : std::int32_t { Normal = 0, Minimized = 1, Maximized = 2 };  // others: normal
enum class FormStartPosition : std::int32_t { Manual = 0, CenterScreen = 1 };           // others: manual
enum class DialogResult : std::int32_t { None = 0, OK = 1, Cancel = 2 };

struct FormClosingEventArgs {
  bool Cancel = false;
};
struct FormClosedEventArgs {};
struct DpiChangedEventArgs {};

using MethodInvoker = std::function<void()>;

// The working area of a screen (without task bars), in screen pixels.
struct ScreenArea {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

// The base of every window of the program: a widget with the classic form properties and events.
// A form is not a window itself: it is shown as the content of a FormHostWindow, or placed inside
// another window (a tab page). Forms belong to the UI thread; BeginInvoke and ShowDialog may be
// called from any thread.
//
// Memory: the code that makes a form owns it (or its Qt parent does, when embedded). The host window
// belongs to the form and is deleted with it. Closing a form (or Dispose) ends its window life but
// frees nothing.
class Form : public QWidget, public IAstrovaneControl {
 public:
  explicit Form(QWidget* parent = nullptr);
  ~Form() override;

  // ---- the layer's static operations
  // The program's UI loop: mainForm gets a window, and the loop lasts as long as that window.
  static void RunApplication(Form& mainForm);
  // Sets the toolkit up once on the calling (main) thread: the application object, the UI dispatcher
  // and the core's UI bridge.
  static void EnsureApplicationInitialized();
  // Posts work to the UI thread and returns at once; false when there is no UI to run it. With a
  // context, the work is dropped when the context has been destroyed meanwhile.
  static bool BeginInvoke(MethodInvoker work, const QObject* context = nullptr);
  // Modal showing (to the owner's window, when one is given). Blocks until the window is gone and
  // answers its DialogResult; any thread may call it, the work itself always happens on the UI thread.
  static forms::DialogResult ShowDialog(Form& form, Form* owner = nullptr);
  // The nearest Form among the control's parents (not the control itself), else the control.
  static QWidget* FindForm(QWidget* control);
  // A 96-DPI length at the given DPI, rounded half to even, at least 1; throws std::overflow_error.
  // The result is device pixels: for what is counted in them (list-view columns), never for a size
  // or place given to Qt.
  static std::int32_t ScaleForDpi(std::int32_t value, std::int32_t dpi);
  // Render scaling (physical pixels per device-independent unit) as DPI: scaling x 96 rounded half to
  // even, at least 1; throws std::overflow_error outside the int range.
  static std::int32_t DpiForScaling(double scaling);
  static ScreenArea GetDefaultWorkingArea();
  // The form the run loop shows; null outside the run loop.
  static Form* MainForm();
  // The program's window icon, loaded once (null icon when there is none).
  static QIcon LoadWindowIcon();

  // ---- properties
  const QString& Text() const { return text_; }
  // Stores the title (a null string as the empty one) and shows it on the host window.
  void SetText(const QString& text);

  QAbstractButton* AcceptButton() const { return acceptButton_; }
  // Enter anywhere in the form clicks this button (when it is visible and enabled).
  void SetAcceptButton(QAbstractButton* button);

  forms::DialogResult GetDialogResult() const { return dialogResult_; }
  // Stores the result and closes the form as Close does.
  void SetDialogResult(forms::DialogResult result);

  FormBorderStyle GetFormBorderStyle() const { return borderStyle_; }
  void SetFormBorderStyle(FormBorderStyle style) { borderStyle_ = style; }
  FormWindowState GetWindowState() const { return windowState_; }
  void SetWindowState(FormWindowState state) { windowState_ = state; }
  FormStartPosition GetStartPosition() const { return startPosition_; }
  void SetStartPosition(FormStartPosition position) { startPosition_ = position; }
  bool MaximizeBox() const { return maximizeBox_; }
  void SetMaximizeBox(bool on) { maximizeBox_ = on; }
  bool MinimizeBox() const { return minimizeBox_; }
  void SetMinimizeBox(bool on) { minimizeBox_ = on; }
  bool ShowIcon() const { return showIcon_; }
  void SetShowIcon(bool on) { showIcon_ = on; }
  bool TopMost() const { return topMost_; }
  void SetTopMost(bool on) { topMost_ = on; }
  // The window properties above reach an existing host window through ApplyToHost.

  bool IsDisposed() const { return isDisposed_; }
  bool IsClosed() const { return closed_; }

  // Sizes, minimum sizes and places are designer units (1/96 inch), the units of the window tables:
  // Qt scales them to the screen once by itself. A length already scaled for a DPI (ScaleForDpi) is a
  // device-pixel length and never comes here, or it would be scaled twice.
  // Where the window's top-left corner is; a shown window is asked, so a move by the user counts.
  Point Location();
  void SetLocation(std::int32_t x, std::int32_t y);
  Size GetClientSize();
  void SetClientSize(std::int32_t width, std::int32_t height);
  Size MinimumSize() const { return minimumSize_; }
  void SetMinimumSize(std::int32_t width, std::int32_t height);

  // ---- IAstrovaneControl
  bool IsEnabled() const override { return isEnabled(); }
  Color ForeColor() const override { return foreColor_; }
  // Only stores the colour; the colour pass gives it to the controls.
  void SetForeColor(const Color& color) override { foreColor_ = color; }
  Color BackColor() const override { return backColor_; }
  // Stores the colour and paints the form's background with it.
  void SetBackColor(const Color& color) override;

  // ---- window life
  FormHostWindow* HostWindow() const;
  void EnsureHostWindow();
  void ApplyToHost();
  // Hosted: asks the window to close (FormClosing may cancel). Not hosted: FormClosing, then FormClosed
  // unless cancelled.
  void Close();
  // Marks the form disposed and closes it; without a host window FormClosed comes without FormClosing.
  void Dispose();
  // Raises FormClosing with new event data; returns whether a handler cancelled.
  bool RaiseFormClosing();
  // Raises FormClosed once (sets the closed and disposed flags first); nothing when closed already.
  void RaiseFormClosed();

  // ---- events; handlers run on the UI thread in the order they were added
  Event<Form&, const EventArgs&> Load;
  Event<Form&, FormClosingEventArgs&> FormClosing;
  Event<Form&, const FormClosedEventArgs&> FormClosed;
  EventToken AddFormClosing(Event<Form&, FormClosingEventArgs&>::Handler handler) {
    return FormClosing.Add(std::move(handler));
  }
  EventToken AddFormClosed(Event<Form&, const FormClosedEventArgs&>::Handler handler) {
    return FormClosed.Add(std::move(handler));
  }

  // ---- screen
  // DPI of the screen that shows the form (its host window, else the window it is placed in; 96 when
  // there is none).
  std::int32_t GetDeviceDpi() const;
  // The native window id of the host window; 0 without one.
  std::uintptr_t GetHandle() const;
  ScreenArea GetScreenWorkingArea() const;

 protected:
  // Run once, the first time the form is shown in a window, before the first OnDpiChanged and Load.
  virtual void OnLoad(const EventArgs& e);
  // Run after OnLoad and then whenever the rounded DPI of the form's screen changes.
  virtual void OnDpiChanged(const DpiChangedEventArgs& e);

  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class FormHostWindow;

  void OnAttachedToVisualTree();
  void OnDetachedFromVisualTree();
  // The watched window moved to another screen (the only scale change Qt 6.4 reports).
  void OnRenderScalingChanged();
  void WatchScreenDpi(QScreen* screen);
  void CheckDpi();
  QWidget* RootWindow() const;

  QPointer<FormHostWindow> host_;
  QPointer<QWindow> watchedTopLevel_;
  QMetaObject::Connection screenWatch_;
  QMetaObject::Connection screenDpiWatch_;
  QString text_{QStringLiteral("")};
  QPointer<QAbstractButton> acceptButton_;
  forms::DialogResult dialogResult_ = forms::DialogResult::None;
  std::int32_t lastDpi_ = 0;
  FormBorderStyle borderStyle_ = FormBorderStyle::Sizable;
  FormWindowState windowState_ = FormWindowState::Normal;
  FormStartPosition startPosition_ = FormStartPosition::Manual;
  bool closed_ = false;
  bool loadDone_ = false;
  bool loadRaised_ = false;
  bool isDisposed_ = false;
  bool maximizeBox_ = true;
  bool minimizeBox_ = true;
  bool showIcon_ = true;
  bool topMost_ = false;
  Color foreColor_ = Color::Red();
  Color backColor_ = Color::Black();
  Point location_;
  Size clientSize_;
  Size minimumSize_;
};

}  // namespace astrovane::forms
