#pragma once
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "forms/DesignerLayout.h"
#include "forms/SingleWindow.h"

namespace astrovane::forms {
class Button;
class Label;
class MaskedTextBox;
}  // namespace astrovane::forms

namespace astrovane::accessories {

// The dome slew dialog: one target (the dome's azimuth for types 1 and 5, a shutter part's altitude for
// types 2 and 6, the part by Mode) sent as one positioning command, then it closes.
// Modeless and single: DomePanel opens it.
class DomeSlew : public forms::SingleWindow {
 public:
  static constexpr const char* kWindowKind = "DomeSlew";
  DomeSlew();
  ~DomeSlew() override;

  void RefreshTexts();

  // The command of an entry for a dome type and mode; nothing when the entry is refused. rewritten gets
  // the entry in its normalised shape whenever the checks reach that step.
  static std::optional<std::string> BuildCommand(const QString& entry, int domeType, int mode,
                                                 std::optional<QString>& rewritten);

  static inline std::atomic<int> LastAppliedLanguage{99};
  // Which target the next dialog takes (1: azimuth or shutter part 1; 2: shutter part 2); the Dome
  // page sets it when it opens one, and it outlives the dialog.
  static inline int Mode = 1;

 private:
  void buttonDomeSlew_Click();
  void DomeSlew_FormClosed();
  // The captions of a language, by the dome type of this moment; a dome of another type keeps the
  // layout's texts.
  void ApplyLanguage(int language);

  static const forms::DesignerControl kLayout[];
  std::vector<forms::BoundRow> captions_;

  forms::Label* labelTargetRA_ = nullptr;
  forms::MaskedTextBox* maskedTextBoxTargetAltitude_ = nullptr;
  forms::Button* buttonDomeSlew_ = nullptr;
};

}  // namespace astrovane::accessories
