/*
 * Answers filter wheel requests from stored text settings and turns a move into a relay command.
 * The slot count drives the rest: it bounds the slots a move accepts and sets the length of the
 * name and focus offset lists. Nothing is cached here, so a changed setting shows at the next
 * call.
 */
#include "alpaca/devices/AlpacaFilterWheel.h"

#include <fmt/format.h>

#include "core/commands/AccessoryCommands.h"
#include "platform/Numbers.h"

namespace astrovane::alpaca {

AlpacaFilterWheel::AlpacaFilterWheel() : AlpacaCommonMembers(FilterWheelDeviceProfile(), nullptr) {}

std::string AlpacaFilterWheel::Action(const std::string& name, const std::string&) {
  ThrowActionNotSupported(name, "is not supported by this filter wheel.");
}

std::int32_t AlpacaFilterWheel::SlotCount() {
  const auto count = num::ParseInt32(common_.ReadSetting("MaxFilterWheelPosition"));
  // The floor of 0 keeps a negative count from becoming a huge length when Names() and
  // FocusOffsets() cast it to size_t.
  return count && *count > 0 ? *count : 0;
}

std::int16_t AlpacaFilterWheel::Position() {
  if (common_.ReadFlag("FilterWheelInMotion")) return -1;
  const auto slot = num::ParseInt32(common_.ReadSetting("FilterWheelPosition"));
  // Checked before the cast, which would turn 40000 into -25536.
  if (!slot || *slot < INT16_MIN || *slot > INT16_MAX) return 0;
  return static_cast<std::int16_t>(*slot);
}

void AlpacaFilterWheel::SetPosition(std::int16_t slot) {
  const std::int32_t count = SlotCount();
  // With 5 slots 0 to 4 pass; with a count of 0 the upper bound is -1 and no slot passes.
  if (slot < 0 || slot > count - 1)
    throw AlpacaException::InvalidValue(fmt::format("Position value {} is outside 0 to {}.", slot, count - 1));
  std::string reply;
  // Without the wheel's relay nobody would execute the move: say so instead of pretending it went.
  if (!common_.TrySendCommand(filterwheelcmd::MoveToSlot(slot), filterwheelcmd::kAcceptedReplyLength, reply))
    throw AlpacaException::InvalidOperation("Position failed: the filter wheel is not available.");
}

std::vector<std::string> AlpacaFilterWheel::Names() {
  std::vector<std::string> names;
  const std::int32_t count = SlotCount();
  names.reserve(static_cast<std::size_t>(count));
  // Names count from 1 while positions count from 0, so position 0 is named "1".
  for (std::int32_t i = 1; i <= count; ++i) names.push_back(num::FormatInt(i));
  return names;
}

std::vector<std::int32_t> AlpacaFilterWheel::FocusOffsets() {
  return std::vector<std::int32_t>(static_cast<std::size_t>(SlotCount()), 0);
}

std::vector<AlpacaStateValue> AlpacaFilterWheel::DeviceState() {
  AlpacaDeviceStateBuilder builder;
  AddStateEntry(builder, "Position", [this] { return Position(); });
  return builder.Build();
}

}  // namespace astrovane::alpaca
