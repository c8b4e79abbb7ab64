#pragma once
#include <QString>

namespace astrovane::accessories {

// The names of the two shutter parts: the Dome page shows them, the settings dialog edits them. They
// outlive the page (a new page loads them again). UI thread only.
struct DomeNames {
  static inline QString Name1 = QStringLiteral("1");
  static inline QString Name2 = QStringLiteral("2");
  // Set by the settings dialog when it stored new names: the page writes its texts again.
  static inline bool Changed = false;

  // The two names from the mount store, normalised and written back.
  static void Load();
};

}  // namespace astrovane::accessories
