#pragma once
#include <cstdint>

#include <QPointer>
#include <QWidget>

#include "forms/Event.h"

namespace astrovane::forms {

class Form;

// The top-level window that shows one form: it takes the form's window properties and reports its
// closing, closed, opening and state changes back to the form. Made by the form (EnsureHostWindow,
// ShowDialog, RunApplication), owned by it, used for one window life only.
class FormHostWindow : public QWidget {
 public:
  explicit FormHostWindow(Form& form);
  ~FormHostWindow() override;

  Form* HostedForm() const { return form_; }

  // Remembers the window that owns this one (a dialog's owner) and asks for the first control's focus
  // when the window opens. On Linux the owner becomes the window's transient parent.
  void SetOwnerHandle(QWidget* owner);
  QWidget* Owner() const { return owner_; }
  void SetNativeOwner();
  // Without an icon the window is a dialog frame and carries no icon.
  void SetIconFrame(std::uintptr_t handle, bool showIcon);
  // Focuses the form's first focusable, visible, enabled control, when ShowDialog asked for it.
  void FocusFirstControl();

  // Whether the window asked for the dark variant (the colour-scheme flag); Qt 6.4 has no per-window
  // theme variant, so this is only recorded.
  bool RequestsDarkTheme() const { return requestsDark_; }

  // Raised after the form's FormClosed, when the window has closed.
  Event<FormHostWindow&> Closed;
  // Raised each time the window is shown.
  Event<FormHostWindow&> Opened;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class Form;

  void OnOpened();
  // The Qt side of the form's window properties: flags, size limits, icon, state.
  void ApplyProperties();
  void ApplyFlags();
  void ApplyResizable();
  void CenterOnScreen();

  QPointer<Form> form_;
  QPointer<QWidget> owner_;
  bool focusPending_ = false;
  bool requestsDark_ = false;
  bool closedRaised_ = false;
  bool opened_ = false;
};

}  // namespace astrovane::forms
