/*
 * Turns the texts of the connection dialog into addresses and port choices, formats numbers back
 * into field texts and computes the layout of a message box. The functions keep no state between
 * calls. Stored addresses are repaired with fallback values so that there is something to show,
 * while typed ones are refused as a whole when a part is wrong. PortListPorts and
 * ChoosePortSelection belong together: the second returns an index into the list the first builds.
 */
#include "app/ConnectionSettingsLogic.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/WindowTexts.h"
#include "platform/Numbers.h"

namespace astrovane::app {
namespace {

// Missing or unreadable parts become 0 and parts after the fourth are ignored: "10.x.7" gives 10,
// 0, 7, 0. The range isn't checked here.
std::array<int, 4> ParseDottedAddress(const std::string& address) {
  std::array<int, 4> out{};
  std::stringstream in(address);
  std::string part;
  for (int i = 0; i < 4 && std::getline(in, part, '.'); ++i) out[i] = num::ParseInt32(part).value_or(0);
  return out;
}

constexpr int kAdapterPort = 8899;

// Earlier versions stored the first item's text when it was picked from the list.
bool IsAutomaticSearch(const std::string& stored) { return stored.empty() || texts::IsAutoDetectionText(stored); }

}  // namespace

// The comparison is exact, so "01" or " 2" gives 0 as well.
int ParsePreset(const std::string& text) {
  if (text == "1") return 1;
  if (text == "2") return 2;
  return 0;
}

CustomAddress StoredCustomAddress(const std::array<std::string, 4>& segments, const std::string& port,
                                  const std::string& adapterAddress) {
  const auto fallback = ParseDottedAddress(adapterAddress);
  std::array<std::optional<int>, 4> parsed;
  for (int i = 0; i < 4; ++i) parsed[i] = num::ParseInt32(segments[i]);
  const auto parsedPort = num::ParseInt32(port);
  CustomAddress out;
  // The five optionals are dereferenced further down, so this test has to come first. One
  // unreadable field gives up the other four too, and an address is never mixed from read and
  // unread fields.
  const bool all = parsedPort && std::all_of(parsed.begin(), parsed.end(), [](auto& p) { return p.has_value(); });
  if (!all) {
    out.segments = fallback;
    out.port = kAdapterPort;
    return out;
  }
  // Only the segment out of range is replaced: 1, 2, 300, 4 with the fallback 5, 6, 7, 8 gives 1,
  // 2, 7, 4.
  for (int i = 0; i < 4; ++i) out.segments[i] = (*parsed[i] < 0 || *parsed[i] > 255) ? fallback[i] : *parsed[i];
  // Port 0 is kept here, though ValidateCustomAddress refuses it when the dialog's fields are
  // checked; 70000 becomes 8899.
  out.port = (*parsedPort < 0 || *parsedPort > 65535) ? kAdapterPort : *parsedPort;
  return out;
}

std::optional<CustomAddress> ValidateCustomAddress(const std::array<std::string, 4>& segments,
                                                   const std::string& port) {
  CustomAddress out;
  for (int i = 0; i < 4; ++i) {
    const auto value = num::ParseInt32(segments[i]);
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    out.segments[i] = *value;
  }
  const auto parsedPort = num::ParseInt32(port);
  if (!parsedPort || *parsedPort < 1 || *parsedPort > 65535) return std::nullopt;
  out.port = *parsedPort;
  const auto& s = out.segments;
  const bool unspecified = s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0;
  const bool broadcast = s[0] == 255 && s[1] == 255 && s[2] == 255 && s[3] == 255;
  // The first segment alone decides: 239 is refused whatever follows, 240 passes.
  const bool multicast = s[0] >= 224 && s[0] <= 239;
  if (unspecified || broadcast || multicast) return std::nullopt;
  return out;
}

std::vector<std::string> PortListPorts(const std::vector<std::string>& present, const std::string& stored) {
  // The empty entry has to stay first, because ChoosePortSelection returns 0 for the automatic
  // search without looking it up.
  std::vector<std::string> ports{""};
  ports.insert(ports.end(), present.begin(), present.end());
  // The automatic search already has its entry, so a stored text that means it is not added again.
  // With A and B present and C stored, the list is "", A, B, C.
  if (!IsAutomaticSearch(stored) && std::find(present.begin(), present.end(), stored) == present.end())
    ports.push_back(stored);
  return ports;
}

int ChoosePortSelection(const std::vector<std::string>& ports, const std::string& stored,
                        const std::optional<std::string>& userChoice) {
  const auto find = [&ports](const std::string& port) -> int {
    const auto at = std::find(ports.begin(), ports.end(), port);
    return at == ports.end() ? -1 : static_cast<int>(at - ports.begin());
  };
  // A choice that is no longer listed, such as an unplugged port, falls through to the stored one.
  // The choice "" is found at index 0.
  if (userChoice) {
    const int index = find(*userChoice);
    if (index >= 0) return index;
  }
  if (IsAutomaticSearch(stored)) return 0;
  // find gives -1 for a port that isn't listed, which the maximum turns into item 0.
  return std::max(0, find(stored));
}

std::string SegmentFieldText(int segment) {
  // The sign is set aside so that the zeros go between it and the digits: -7 gives "-007". Longer
  // numbers aren't cut: 1234 stays "1234".
  std::string digits = std::to_string(segment < 0 ? -segment : segment);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return segment < 0 ? "-" + digits : digits;
}

std::string PortFieldText(int port) {
  std::string digits = std::to_string(port < 0 ? -port : port);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  return port < 0 ? "-" + digits : digits;
}

// Takes the larger of the buttons' minimum and the text width plus 57, then centres the pair's
// buttons on the thirds and the single one on the middle. With the pair visible, 90-wide buttons
// and a text of 200, the minimum 2 * 90 + 120 = 300 beats 257, so width is 300, labelWidth 243,
// okX 100 - 45 = 55, cancelX 155 and middleOkX 105.
HintLayout ComputeHintLayout(double textWidth, bool middleOkVisible, bool pairVisible, int buttonWidth) {
  int minimum = 220;
  if (middleOkVisible) minimum = std::max(minimum, static_cast<int>(std::ceil(buttonWidth + 80.0)));
  if (pairVisible) minimum = std::max(minimum, static_cast<int>(std::ceil(2.0 * buttonWidth + 120.0)));
  HintLayout out;
  out.width = std::max(minimum, static_cast<int>(std::ceil(std::max(0.0, textWidth) + 57.0)));
  out.labelWidth = std::max(1, out.width - 57);
  const double half = buttonWidth / 2.0;
  out.okX = static_cast<int>(std::nearbyint(out.width / 3.0 - half));
  out.cancelX = static_cast<int>(std::nearbyint(2.0 * out.width / 3.0 - half));
  out.middleOkX = static_cast<int>(std::nearbyint(out.width / 2.0 - half));
  return out;
}

}  // namespace astrovane::app
