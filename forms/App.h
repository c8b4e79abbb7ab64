#pragma once
#include <QApplication>
#include <QBrush>

namespace astrovane::forms {

// The program's application object: made once per process, on the main thread, the first time the
// window layer is set up (Form::EnsureApplicationInitialized), and never replaced. It gives every window
// the program-wide look: the Fusion style (it paints with the colours our controls set), the default
// font "Segoe UI" 14 pixels, and the brushes below that the controls use. It sets no minimum control
// heights: every control drops the style's minimum sizes, so the designer sizes hold (some text boxes
// are 28 high).
class App : public QApplication {
 public:
  App(int& argc, char** argv);

  // The application-wide look; run by the constructor.
  void Initialize();
  // Qt has no desktop-lifetime hand-over of a main window: the run loop shows it (Form::RunApplication).
  void OnFrameworkInitializationCompleted() {}

  // The box of an unchecked check box: black inside, white border.
  static const QBrush& CheckBoxUncheckedFill();
  static const QBrush& CheckBoxUncheckedBorder();
};

}  // namespace astrovane::forms
