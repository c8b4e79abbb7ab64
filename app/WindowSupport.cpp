/*
 * Picks the Chinese text for language 1, otherwise the English.
 */
#include "app/WindowSupport.h"

namespace astrovane::app {

QString Pick(const char* english, const char* chinese, int language) {
  return QString::fromUtf8(language == 1 ? chinese : english);
}

}  // namespace astrovane::app
