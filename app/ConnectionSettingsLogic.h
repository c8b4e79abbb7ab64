#pragma once
// The decisions of the connection dialog, free of any window so they can be checked on their own.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace astrovane::app {

// "1" and "2" choose those presets; anything else the first.
int ParsePreset(const std::string& text);

struct CustomAddress {
  std::array<int, 4> segments{};
  int port = 0;
  friend bool operator==(const CustomAddress&, const CustomAddress&) = default;
};

// The custom address the dialog shows for the stored texts: when all five read as integers, a segment
// outside 0..255 takes the Wi-Fi adapter preset's segment and a port outside 0..65535 takes 8899; when
// any does not read, the whole adapter address and 8899.
CustomAddress StoredCustomAddress(const std::array<std::string, 4>& segments, const std::string& port,
                                  const std::string& adapterAddress);

// The custom address typed into the dialog, or nothing when it cannot reach a device: a field that does
// not read as an integer, a segment outside 0..255, a port outside 1..65535, or the address 0.0.0.0,
// the broadcast address 255.255.255.255 or a multicast address (224.0.0.0 to 239.255.255.255).
std::optional<CustomAddress> ValidateCustomAddress(const std::array<std::string, 4>& segments,
                                                   const std::string& port);

// The ports of the port list's items, in order: "" for the automatic search, the ports present, and
// last the stored port when it is not among them (an unplugged adapter, a pseudo-terminal), so that the
// dialog shows it and closing the list or the dialog keeps it. A stored "Auto Detection" text (written
// by earlier versions) is the automatic search.
std::vector<std::string> PortListPorts(const std::vector<std::string>& present, const std::string& stored);

// The item the port list selects after a refill, by the ports of its items (ports[0] = "" is the
// automatic search). A choice the user made in this dialog ("" for the automatic search; with the
// keyboard as well as from the drop-down) stays selected while it is listed; otherwise the stored port,
// which is always listed, else the automatic search.
int ChoosePortSelection(const std::vector<std::string>& ports, const std::string& stored,
                        const std::optional<std::string>& userChoice);

// Zero-padded field texts: "007" and "08899".
std::string SegmentFieldText(int segment);
std::string PortFieldText(int port);

// Where the message box puts its parts for a text of the measured width.
struct HintLayout {
  int width = 0;       // client width
  int labelWidth = 0;
  int okX = 0;         // buttonOK of the pair
  int cancelX = 0;     // buttonCancel of the pair
  int middleOkX = 0;   // the single OK
};
HintLayout ComputeHintLayout(double textWidth, bool middleOkVisible, bool pairVisible, int buttonWidth = 90);

}  // namespace astrovane::app
