#pragma once
#include <cstdint>
#include <ostream>
#include <string>

#include <QColor>

namespace astrovane::forms {

// Indices of the standard named-colour table; only the colours the program uses are carried.
enum class KnownColor : std::uint16_t {
  Transparent = 27,
  Black = 35,
  Gray = 78,
  Red = 141,
  White = 164,
};

// A colour as forms and controls keep it: empty, an ARGB value, or a named (known) colour. A known
// colour and an ARGB colour with the same ARGB are different values (equality compares all parts).
class Color {
 public:
  static constexpr std::uint16_t StateKnownColorValid = 1;
  static constexpr std::uint16_t StateValueValid = 2;

  constexpr Color() = default;  // the empty colour

  static constexpr Color FromArgb(std::uint32_t argb) {
    return Color(static_cast<std::int64_t>(argb), 0, StateValueValid);
  }
  static constexpr Color FromArgb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return FromArgb((std::uint32_t{a} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b);
  }
  static constexpr Color FromKnownColor(KnownColor known) {
    return Color(0, static_cast<std::uint16_t>(known), StateKnownColorValid);
  }
  static constexpr Color Empty() { return Color(); }
  static constexpr Color Red() { return FromKnownColor(KnownColor::Red); }
  static constexpr Color Black() { return FromKnownColor(KnownColor::Black); }
  static constexpr Color Gray() { return FromKnownColor(KnownColor::Gray); }
  static constexpr Color Transparent() { return FromKnownColor(KnownColor::Transparent); }
  static constexpr Color White() { return FromKnownColor(KnownColor::White); }

  constexpr bool IsEmpty() const { return state_ == 0; }
  constexpr bool IsKnownColor() const { return (state_ & StateKnownColorValid) != 0; }
  constexpr std::uint16_t State() const { return state_; }
  constexpr std::uint16_t KnownColorIndex() const { return knownColor_; }
  const std::string& Name() const { return name_; }

  // The ARGB of the colour: the stored value, the table's value for a known colour, 0 when empty.
  constexpr std::uint32_t ToArgb() const {
    if (state_ & StateValueValid) return static_cast<std::uint32_t>(value_ & 0xFFFFFFFF);
    if (state_ & StateKnownColorValid) return KnownArgb(knownColor_);
    return 0;
  }
  constexpr std::uint8_t A() const { return static_cast<std::uint8_t>(ToArgb() >> 24); }
  constexpr std::uint8_t R() const { return static_cast<std::uint8_t>(ToArgb() >> 16); }
  constexpr std::uint8_t G() const { return static_cast<std::uint8_t>(ToArgb() >> 8); }
  constexpr std::uint8_t B() const { return static_cast<std::uint8_t>(ToArgb()); }

  QColor ToQColor() const { return QColor(R(), G(), B(), A()); }
  // "#AARRGGBB"
  std::string ToString() const;

  friend bool operator==(const Color& a, const Color& b) {
    return a.value_ == b.value_ && a.knownColor_ == b.knownColor_ && a.state_ == b.state_ && a.name_ == b.name_;
  }
  friend bool operator!=(const Color& a, const Color& b) { return !(a == b); }

 private:
  constexpr Color(std::int64_t value, std::uint16_t known, std::uint16_t state)
      : value_(value), knownColor_(known), state_(state) {}

  static constexpr std::uint32_t KnownArgb(std::uint16_t known) {
    switch (static_cast<KnownColor>(known)) {
      case KnownColor::Transparent: return 0x00FFFFFF;
      case KnownColor::Black: return 0xFF000000;
      case KnownColor::Gray: return 0xFF808080;
      case KnownColor::Red: return 0xFFFF0000;
      case KnownColor::White: return 0xFFFFFFFF;
    }
    return 0;
  }

  std::string name_;  // never set by the program; part of equality all the same
  std::int64_t value_ = 0;
  std::uint16_t knownColor_ = 0;
  std::uint16_t state_ = 0;
};

inline std::ostream& operator<<(std::ostream& out, const Color& color) {
  return out << color.ToString() << (color.IsKnownColor() ? " (known)" : "");
}

}  // namespace astrovane::forms
