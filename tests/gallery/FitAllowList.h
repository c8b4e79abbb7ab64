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
  static const std::vector<AllowedCut> allowed = {};
  return allowed;
}

}  // namespace astrovane::gallery
