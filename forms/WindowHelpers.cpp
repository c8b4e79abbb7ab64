/*
 * Colours windows, keeps their positions in settings and loads embedded pictures. A theme step
 * picks the program-wide colour pair from the scheme flag, stores it in two file-level variables
 * and then runs the colour pass, which reads them; the pair must therefore be set before controls
 * are coloured. Position restore and save hang on a form's load and close events, each with its
 * failures caught and logged. Picture loading prefers a built-in drawing and falls back to
 * decoding a resource file.
 */
#include "forms/WindowHelpers.h"

#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "core/FailureLog.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "forms/DrawnPictures.h"
#include "forms/Form.h"
#include "forms/IAstrovaneControl.h"
#include "forms/TabControl.h"
#include "platform/Numbers.h"

namespace astrovane::forms {

void ApplyFormTheme(Form& form) {
  // Read once, so the title bar and the colour pair follow the same value even if the flag changes
  // meanwhile.
  const bool scheme = Fundamentals::ColorScheme.load();
  Fundamentals::SetDarkTitleBar(form.GetHandle(), scheme);
  if (scheme) {
    Fundamentals::SetProgramColors(Color::FromArgb(0xFFFF0000), Color::Black());
  } else {
    Fundamentals::SetProgramColors(Color::FromArgb(0xFF00FF00), Color::FromArgb(0xFF400040));
  }
  form.SetForeColor(Fundamentals::ProgramForeColor());
  form.SetBackColor(Fundamentals::ProgramBackColor());
  // findChildren lists each parent before its children. Re-colouring may rebuild a control's inner
  // widgets (list rows, tab headers), so the list holds guarded pointers and skips the ones gone.
  std::vector<QPointer<QWidget>> controls;
  // Listing descendants at every depth also reaches controls that sit under a plain widget, where
  // the recursion in ApplyColors stops.
  for (QWidget* control : form.findChildren<QWidget*>()) controls.emplace_back(control);
  for (const auto& control : controls) {
    if (control) Fundamentals::ApplyColors(control.data());
  }
}

std::optional<std::pair<std::int32_t, std::int32_t>> CheckSavedPosition(const std::string& x, const std::string& y,
                                                                       const ScreenArea& area) {
  const auto px = num::ParseInt32(x);
  const auto py = num::ParseInt32(y);
  if (!px || !py) return std::nullopt;
  // With an area of 1920 by 1080, "1920" and "1080" are accepted, while "1921" or "-1" in x gives
  // no position. A window saved on a screen left of the origin has a negative x and is thus not
  // restored there.
  if (*px < 0 || *py < 0 || *px > area.Width || *py > area.Height) return std::nullopt;
  return std::make_pair(*px, *py);
}

std::string WindowPlace(const Form& form, const char* what) {
  return form.objectName().toStdString() + " window " + what;
}

namespace {
// Runs one step of a window and logs its failure under the window's own place, so one window's success
// clears no other's failure.
template <typename Step>
void RunUnderPlace(const Form& form, const char* what, Step step) {
  const std::string place = WindowPlace(form, what);
  try {
    step();
    Fundamentals::ClearFailure(place);
  } catch (...) {
    Fundamentals::LogFailure(place);
  }
}
}  // namespace

void KeepFormPosition(Form& form, std::string keyX, std::string keyY) {
  // The keys are captured by value because the handlers run long after this call has returned; the
  // form is captured by reference, as it is the one raising the event.
  form.Load.Add([&form, keyX, keyY](Form&, const EventArgs&) {
    RunUnderPlace(form, "position restore", [&] { Fundamentals::RestoreFormPosition(form, keyX, keyY); });
  });
  form.AddFormClosed([&form, keyX, keyY](Form&, const FormClosedEventArgs&) {
    RunUnderPlace(form, "position save", [&] { Fundamentals::SaveFormPosition(form, keyX, keyY); });
  });
}

}  // namespace astrovane::forms

namespace astrovane::Fundamentals {
namespace {
forms::Color g_programFore;
forms::Color g_programBack;
}  // namespace

forms::Color ProgramForeColor() { return g_programFore; }
forms::Color ProgramBackColor() { return g_programBack; }

void SetProgramColors(const forms::Color& fore, const forms::Color& back) {
  g_programFore = fore;
  g_programBack = back;
}

namespace {

// Sets the colour only when it differs, so a repeated pass over unchanged controls calls no
// setter.
void ApplyForeground(forms::IAstrovaneControl& styled) {
  const forms::Color fore = styled.IsEnabled() ? g_programFore : forms::Color::Gray();
  if (styled.ForeColor() != fore) styled.SetForeColor(fore);
}

}  // namespace

void ApplyColors(QWidget* control) {
  auto* styled = forms::AsAstrovaneControl(control);
  // A widget outside the control interface ends this branch: neither it nor its children are
  // touched by this call.
  if (!styled) return;
  ApplyForeground(*styled);
  switch (forms::ColorPassRoleOf(*control)) {
    case forms::ColorPassRole::TransparentBackground:
      if (styled->BackColor() != forms::Color::Transparent()) styled->SetBackColor(forms::Color::Transparent());
      break;
    case forms::ColorPassRole::ProgramBackground:
      if (styled->BackColor() != g_programBack) styled->SetBackColor(g_programBack);
      break;
    case forms::ColorPassRole::KeepBackground:
      break;
  }
  if (auto* tabs = dynamic_cast<forms::TabControl*>(control)) {
    // A tab control's logical children are its pages and their contents, not the widgets that draw
    // the strip and hold the shown page.
    QByteArray look;
    for (const auto& page : tabs->TabPages()) {
      if (!page) continue;
      // A page gets only its text colour here; its background is left alone but still counts in
      // the look string below.
      ApplyForeground(*page);
      if (QWidget* content = page->Content()) ApplyColors(content);
      look += QByteArray::number(page->ForeColor().ToArgb()) + ',' + QByteArray::number(page->BackColor().ToArgb()) +
              (page->Enabled() ? ",1;" : ",0;");
    }
    // The pass runs with every status refresh; the headers are drawn again only when their colours or
    // states changed, so an idle window does not repaint its tab strip ten times a second.
    static const char* const kHeaderLook = "astrovaneHeaderLook";
    // The look of the last pass is kept as a dynamic property on the control itself. An unset
    // property reads as an empty array, so the first pass over a control with pages differs and
    // repaints the headers.
    if (tabs->property(kHeaderLook).toByteArray() != look) {
      tabs->setProperty(kHeaderLook, look);
      for (QWidget* header : tabs->Headers()) header->update();
    }
    // Leaves before the general child walk, which would otherwise descend into the widgets that
    // draw the strip.
    return;
  }
  // Guarded copies, since colouring one child may delete a sibling or change the live child list
  // during the walk.
  std::vector<QPointer<QWidget>> children;
  for (QObject* child : control->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) children.emplace_back(widget);
  }
  for (const auto& child : children) {
    if (child) ApplyColors(child.data());
  }
}

// Saves the location unchecked; the range test is made on restore, against the screen area of that
// moment.
void SaveFormPosition(forms::Form& form, const std::string& keyX, const std::string& keyY) {
  const forms::Point location = form.Location();
  SetSetting(keyX, num::FormatInt(location.X));
  SetSetting(keyY, num::FormatInt(location.Y));
}

void RestoreFormPosition(forms::Form& form, const std::string& keyX, const std::string& keyY) {
  const forms::ScreenArea area = form.GetScreenWorkingArea();
  if (auto position = forms::CheckSavedPosition(GetSetting(keyX), GetSetting(keyY), area)) {
    form.SetLocation(position->first, position->second);
  }
}

namespace {

// Returns the file already open for reading. For "a.png" it tries ":/a.png" and then
// ":/Resources/a.png"; a candidate that exists but fails to open is passed over like a missing
// one.
std::unique_ptr<QFile> OpenResourceFile(const std::string& name) {
  const QString text = QString::fromStdString(name);
  if (text.trimmed().isEmpty()) return nullptr;
  for (const QString& candidate : {QStringLiteral(":/") + text, QStringLiteral(":/Resources/") + text}) {
    auto file = std::make_unique<QFile>(candidate);
    if (file->exists() && file->open(QIODevice::ReadOnly)) return file;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<QIODevice> OpenResourceStream(const std::string& name) { return OpenResourceFile(name); }

QPixmap LoadBitmap(const std::string& name) {
  auto stream = OpenResourceFile(name);
  if (!stream) return QPixmap();
  // The reader borrows the device without owning it, so stream must outlive the read.
  QImageReader reader(stream.get());
  const QImage image = reader.read();
  if (image.isNull()) return QPixmap();
  return QPixmap::fromImage(image);
}

forms::Picture LoadPicture(const std::string& name) {
  // Looked up as the resource is: the name itself, else under "Resources/".
  const QString shortName = QString::fromStdString(name);
  // Both drawing names are tried before any file is opened, so a drawing wins over a bitmap of the
  // same name.
  if (const forms::Drawing* drawing = forms::FindDrawing(shortName)) return *drawing;
  if (const forms::Drawing* drawing = forms::FindDrawing(QStringLiteral("Resources/") + shortName)) return *drawing;
  return LoadBitmap(name);
}

std::optional<int> DarkTitleBarAttribute(std::uintptr_t handle, int windowsMajor, int windowsBuild) {
  if (handle == 0) return std::nullopt;
  if (windowsMajor < 10 || (windowsMajor == 10 && windowsBuild < 17763)) return std::nullopt;
  // The build counts only for major version 10: 10 with build 17763 gives 19, 10 with 18985 gives
  // 20, and 11 gives 20 whatever its build.
  if (windowsMajor > 10 || windowsBuild >= 18985) return 20;
  return 19;
}

bool SetDarkTitleBar(std::uintptr_t handle, bool dark) {
  (void)handle;
  (void)dark;
  return false;
}

}  // namespace astrovane::Fundamentals
