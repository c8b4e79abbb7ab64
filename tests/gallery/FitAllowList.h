#pragma once
#include <vector>

namespace astrovane::gallery {

// A text the fit check lists but lets pass: one that the control's fixed size cannot hold in any
// readable font of its size. Each entry says why.
struct AllowedCut {
  const char* window;
  const char* control;   // as the check names it
  const char* language;  // "en", "zh", or null for both
  int dpi;               // 0 for every DPI
  const char* reason;
};

inline const std::vector<AllowedCut>& AllowedCuts() {
  // The Focuser/Rotator page's Chinese header: its eight ideographs are one em (14 px) wide in every
  // Chinese font, which takes the whole 112 px that a header of the maximum width (160) leaves beside
  // its 32-px icon; the slash between them does not fit. Shown with a trailing ellipsis.
  static const std::vector<AllowedCut> allowed = {
      {"MasterForm", "tabControl1 header", "zh", 0,
       "eight one-em ideographs fill the header's 112 px beside its icon; the slash cannot fit"},
      {"FormsSample", "tabControlSample header", "zh", 0, "the main window's header, as above"},
      {"FormsSampleTextFocus", "tabControlSample header", "zh", 0, "the main window's header, as above"},
  };
  return allowed;
}

}  // namespace astrovane::gallery
