/*
 * Turns the text of a queued command into status writes without waiting for the device's reply.
 * ApplyQueuedCommandEffect chooses the link by queue name, and the function for that link then
 * checks whether the sender may predict the state in question. A command without a known meaning
 * writes nothing.
 */
#include "core/queue/QueuedCommandEffect.h"

#include "core/Settings.h"
#include "core/commands/AccessoryCommands.h"
#include "core/commands/MountCommandMeaning.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"

namespace astrovane {
namespace {

// An axis of Fundamentals::SetMountSlewing: 0 stopped, 1 moving, 9 kept as it is.
int SlewingCode(mountcmd::AxisMotion motion) {
  switch (motion) {
    case mountcmd::AxisMotion::Stops: return 0;
    case mountcmd::AxisMotion::Starts: return 1;
    case mountcmd::AxisMotion::Unchanged: break;
  }
  // Unchanged ends here, as would a value outside the enum, so in doubt the axis keeps its state.
  return 9;
}

void PredictMount(CommandSender sender, std::string_view command) {
  if (sender != CommandSender::Program && sender != CommandSender::Telescope) return;
  const mountcmd::CommandMeaning* meaning = mountcmd::FindCommandMeaning(command);
  if (!meaning) return;
  // Only the first matching branch writes: a command that changes motion sets the slewing state
  // alone, even if its meaning also names tracking.
  if (meaning->ChangesMotion()) {
    // Starts for right ascension and Unchanged for declination give 1 and 9: the first axis is
    // marked moving, the second is kept.
    const int rightAscension = SlewingCode(meaning->rightAscension);
    const int declination = SlewingCode(meaning->declination);
    // The telescope keeps an axis only on top of a well-formed value; it writes nothing otherwise.
    Fundamentals::SetMountSlewing(rightAscension, declination,
                                  sender == CommandSender::Telescope ? Fundamentals::MalformedSlewing::LeaveAlone
                                                                     : Fundamentals::MalformedSlewing::BuildOnIdle);
  } else if (meaning->tracking) {
    // The branch tests whether a tracking state is given, not its value, so switching tracking off
    // also gets here and writes false.
    Fundamentals::SetMountTracking(*meaning->tracking);
  } else if (meaning->unparks) {
    Fundamentals::ClearMountParked();
  }
}

// Focuser and rotator share one link. Program may change the state of both, while a rotator
// command sent as Focuser predicts nothing.
void PredictFocuserAndRotator(CommandSender sender, std::string_view command) {
  const bool forFocuser = sender == CommandSender::Program || sender == CommandSender::Focuser;
  const bool forRotator = sender == CommandSender::Program || sender == CommandSender::Rotator;
  if (forFocuser) {
    if (command == focusercmd::HaltFocuser()) Fundamentals::SetFocuserInMotion(false);
    if (focusercmd::IsFocuserMove(command)) Fundamentals::SetFocuserInMotion(true);
  }
  if (forRotator) {
    if (command == focusercmd::HaltRotator())
      Fundamentals::SetRotatorInMotion(false);
    else if (command == focusercmd::SetRotatorReversed(true))
      Fundamentals::SetRotatorReversed(true);
    else if (command == focusercmd::SetRotatorReversed(false))
      Fundamentals::SetRotatorReversed(false);
    if (focusercmd::IsRotatorMove(command)) Fundamentals::SetRotatorInMotion(true);
  }
}

}  // namespace

void ApplyQueuedCommandEffect(std::string_view queueName, CommandSender sender, std::string_view command) {
  // Unnamed is turned away before the link is looked at, so this holds for every queue name.
  if (sender == CommandSender::Unnamed) return;
  if (queueName == kMountCommandQueueName) {
    PredictMount(sender, command);
  } else if (queueName == kFocuserCommandQueueName) {
    PredictFocuserAndRotator(sender, command);
  }
  // The filter wheel's relay marks the wheel as turning itself, with a time of its own.
}

}  // namespace astrovane
