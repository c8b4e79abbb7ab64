#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

// The windows the gallery renders. The files beside this one register them, one registration per window:
//
//   static const bool registered = astrovane::gallery::RegisterWindow(
//       "AlpacaPortSettings", [](int language) { return std::make_unique<AlpacaPortSettings>(); });
//
// The factory runs with Fundamentals::LanguageIndex already set to language (0 English, 1 Chinese) and
// the colour-scheme flag set, as after start-up; it returns the window filled with sample values. A Form
// is shown in its host window before the picture is taken; any other widget is shown as it is.
//
// Sample values stay as the factory left them until the picture is taken (a window's refresh may run
// meanwhile); before each window the gallery puts the program-wide state back to its start values and
// runs every registered reset, so a window looks the same whatever was drawn before it. A file whose
// factories change other statics (a window class's remembered choice, a sample hook) registers a reset
// that puts them back.
namespace astrovane::gallery {

using WindowFactory = std::function<std::unique_ptr<QWidget>(int language)>;

struct GalleryWindow {
  std::string name;  // file names: <name>.en.png and <name>.zh.png
  WindowFactory make;
};

bool RegisterWindow(std::string name, WindowFactory make);
const std::vector<GalleryWindow>& Windows();

bool RegisterReset(std::function<void()> reset);
// The program-wide start values (links, device identification, the mount status), then every
// registered reset.
void ResetSharedState();

}  // namespace astrovane::gallery
