#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QIODevice>
#include <QPixmap>
#include <QString>

#include "forms/Color.h"
#include "forms/DrawnPictures.h"

class QWidget;

namespace astrovane::forms {
class Form;
struct ScreenArea;

// What the colour pass does to a control's background, by its kind.
enum class ColorPassRole { KeepBackground, TransparentBackground, ProgramBackground };
ColorPassRole ColorPassRoleOf(const QWidget& control);

// The theme step of a window, run by its constructor after its initialisation: the program-wide colours
// by the colour-scheme flag, the form's own colours, then the colour pass over every control.
void ApplyFormTheme(Form& form);

// The place a failure of the form's work is logged under, "<object name> window <what>", so that one
// window's success does not clear another's failure. On the UI thread.
std::string WindowPlace(const Form& form, const char* what);

// Keeps the form's place on screen under the two settings keys: restored when it loads, saved when it
// closes; a failure either way is logged (under the form's own places) and dropped.
void KeepFormPosition(Form& form, std::string keyX, std::string keyY);

// Where a saved position may be used: both values parse as 32-bit integers and the point lies within
// the box from the origin to the area's width and height (edges allowed); the area's offset is ignored.
std::optional<std::pair<std::int32_t, std::int32_t>> CheckSavedPosition(const std::string& x, const std::string& y,
                                                                       const ScreenArea& area);

}  // namespace astrovane::forms

namespace astrovane::Fundamentals {

// The program-wide colour pair: empty until the first theme step, then red on black (colour-scheme
// flag set) or green on purple. UI thread only.
forms::Color ProgramForeColor();
forms::Color ProgramBackColor();
void SetProgramColors(const forms::Color& fore, const forms::Color& back);

// The colour pass: gives the control and its children (those that take part in the control interface)
// the program's colours: enabled text in the program foreground, disabled in Gray; labels, check boxes,
// radio buttons and group boxes a transparent background; text boxes and combo boxes the program
// background. It sets no font.
void ApplyColors(QWidget* control);

// Writes the form's position (screen pixels) to the mount store under the two keys.
void SaveFormPosition(forms::Form& form, const std::string& keyX, const std::string& keyY);
// Moves the form to the position saved under the two keys when that position passes the checks of
// CheckSavedPosition on the working area of the form's screen; otherwise leaves it where it opened.
// Windows run it from their Load handler.
void RestoreFormPosition(forms::Form& form, const std::string& keyX, const std::string& keyY);

// An embedded resource by name: the name itself, else "Resources/" + name; null when neither exists or
// the name is blank.
std::unique_ptr<QIODevice> OpenResourceStream(const std::string& name);
// The picture decoded from that resource; a null pixmap when it is missing or cannot be decoded.
QPixmap LoadBitmap(const std::string& name);
// The picture a control shows for that resource name: one of our drawings, held as itself (nothing is
// decoded), else the bitmap LoadBitmap gives; a null picture when there is neither.
forms::Picture LoadPicture(const std::string& name);

// The Windows title-bar attribute that a dark or light title bar takes on a given Windows 10 build:
// none without handle or before build 17763, 19 before build 18985, 20 from then on. Kept as a decision
// function: Linux has no such call.
std::optional<int> DarkTitleBarAttribute(std::uintptr_t handle, int windowsMajor, int windowsBuild);

// Asks the platform for a dark or light title bar. There is no such request on Linux (the window
// manager's theme decides): always false, nothing changes.
bool SetDarkTitleBar(std::uintptr_t handle, bool dark);

}  // namespace astrovane::Fundamentals
