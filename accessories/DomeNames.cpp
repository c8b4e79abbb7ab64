/*
 * Reads the two stored part names, puts "1" or "2" in place of a blank one and writes both back,
 * so the store then holds the trimmed names in use.
 */
#include "accessories/DomeNames.h"

#include "core/Settings.h"

namespace astrovane::accessories {

void DomeNames::Load() {
  const auto load = [](const char* key, const char* fallback) {
    const QString stored = QString::fromStdString(Fundamentals::GetSetting(key)).trimmed();
    return stored.isEmpty() ? QString::fromUtf8(fallback) : stored;
  };
  Name1 = load("DomeName1", "1");
  Name2 = load("DomeName2", "2");
  Fundamentals::SetSetting("DomeName1", Name1.toStdString());
  Fundamentals::SetSetting("DomeName2", Name2.toStdString());
}

}  // namespace astrovane::accessories
