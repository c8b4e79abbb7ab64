#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "astronomy/Astronomy.h"
#include "core/BackgroundTasks.h"
#include "core/commands/DomeCommands.h"
#include "core/commands/MountCommandMeaning.h"
#include "core/queue/CountingSignal.h"
#include "core/queue/InProcessPulseGuiding.h"
#include "core/queue/IpcCommandQueue.h"
#include "core/relay/MountStatus.h"
#include "core/relay/RelayText.h"
#include "core/ui/UiBridge.h"

namespace astrovane {

class CommunicationChannel;

// Waits of the relay; tests shorten them.
struct RelayDurationSettings {
  std::atomic<int> relayPeriodMs{50};          // the timer pass, after the previous one
  std::atomic<int> idlePollIntervalMs{1005};   // the idle poll runs when more than this has passed
  std::atomic<int> restartDelayMs{3000};       // the restart timer
  std::atomic<int> questionSliceMs{50};        // while the Sun question is open, a pass looks for its answer this often
  std::atomic<int> errorBoxCountdownMs{10000}; // park, slew and sync failure boxes close themselves
  std::atomic<int> idleRecheckMs{1000};        // with nothing connected the loop still looks this often
};
RelayDurationSettings& RelayDurations();

// What the relay asks of the Main tab that owns it (all may be empty).
struct MountDomeRelayHooks {
  std::function<void(bool connected)> updateMountConnectionState;
  std::function<void(bool connected)> updateDomeConnectionState;
  // Close the main window (restart requested); called at most once per relay.
  std::function<void()> closeApplicationWindow;
};

// The mount/dome relay of the Main tab, without any UI: it owns the command queue
// "Global\VelsantCommandResponseEvent" and the pulse-guide holder, and runs one pass at a time on its own
// thread, woken by the queue's signal, the pulse signal or its 50 ms period. A pass sends pending guide
// pulses, then at most one queued command (Alpaca requests before the windows' commands), interprets the
// reply into the shared mount status and completes the Alpaca request; with nothing queued it polls the
// mount and the dome at most about once a second.
class MountDomeRelay {
 public:
  // Sets the shared status's start values, creates the queue (registered under its name) and the pulse
  // holder (made current). The thread starts with Start.
  explicit MountDomeRelay(MountDomeRelayHooks hooks = {});
  ~MountDomeRelay();
  MountDomeRelay(const MountDomeRelay&) = delete;
  MountDomeRelay& operator=(const MountDomeRelay&) = delete;

  // The Main tab's construction reads: ApplyStartupValues, then ReadConnectedDevices.
  void ReadStartupStatus();
  // The dome type's key, the mount model's capabilities and the poll time; the Main tab's texts
  // depend on the capabilities, so this comes before its first refresh.
  void ApplyStartupValues();
  // The direct status reads of a connected mount (setting its clock once when it was never set) and
  // dome, with the firmware queries.
  void ReadConnectedDevices();
  // Starts the relay thread; the first timer pass comes one period later.
  void Start();
  // Stops everything once: an open Sun question is answered Cancel, the thread is joined, then the
  // queue leaves the registry and the pulse holder stops being current. Later calls do nothing.
  void Shutdown();
  // The mount-mode switch's restart: one restart tick after the restart delay.
  void EnableRestartTimer();
  // The same for the relay that exists now (the mount settings window's mode switch); nothing without one.
  static void EnableCurrentRestartTimer();

  // One guarded pass; returns whether the timer was re-armed.
  bool OnRelayTimerElapsed(bool rearmTimer);
  // One pass (no guard).
  void RelayMountCommand();
  void OnRestartTimerElapsed();
  // Sends one guide pulse at once (no reply is read).
  void SendPulseGuide(std::int32_t durationMs, bool rightAscension);

  IpcCommandQueue& CommandQueue() { return *queue_; }
  const std::shared_ptr<InProcessPulseGuiding>& PulseGuiding() const { return pulse_; }
  const std::shared_ptr<CountingSignal>& PulseGuideSignal() const { return pulseSignal_; }
  // The Sun question the relay waits for, if any.
  std::shared_ptr<ui::Question> OpenQuestion() const;

  // ---- static operations of the Main tab ----
  // Queues a command of the program's windows for a later pass; the queue writes its predicted effect.
  // Dropped without a trace while no relay exists; returns nothing (results come through the status).
  static void QueueMountCommand(const std::string& command, int replyLength);

  // Mount status polling and the mount clock (direct exchanges with the mount link).
  static bool PollMountLocationAndStatus();
  static bool ReadMountTime(bool requireSetClock);
  static void ReadMountPosition();
  // Recomputed live status: written at once, or added to a batch the caller writes as one store operation.
  using StatusBatch = std::vector<std::pair<std::string, std::string>>;
  static void UpdateDeltaSiderealTime(StatusBatch* batch = nullptr);
  static void UpdateHorizontalCoordinates(StatusBatch* batch = nullptr);
  static double GetMountJulianDate();
  static void SetMountTime(bool direct);

  // The dome: one direct exchange (the reply; "" when nothing was sent) and the status query of a part.
  static std::string SendDomeCommand(const std::string& command, int replyLength);
  static void PollDomeStatus(int part);

  // The routing and reply tests (see core/relay/RelayText.h).
  static bool IsDomeCommand(const std::string& command) { return domecmd::IsDomeCommand(command); }
  static bool IsValidReply(const std::string& reply, int endIndex, bool isSigned) {
    return relay::IsValidReply(reply, endIndex, isSigned);
  }

  // Model capabilities of Fundamentals::MountModelCode.
  static void ApplyMountModelCapabilities();

  // Reply interpretation of one exchanged command (public for tests); may change the reply (the four
  // motion commands answer "1").
  void InterpretReply(const std::string& command, std::string& reply);

 private:
  void Run();
  void IdlePoll();
  // Sends a dequeued command (an emptied one is not sent), interprets its reply and answers its sender.
  void SendAndAnswer(std::string command, std::int32_t id, std::int32_t length);
  // Takes an Alpaca request for sending under the link's lock, so its sender waits for the reply
  // rather than giving up meanwhile; false for a slew or sync whose sender gave up first.
  bool TakeForSending(CommunicationChannel& link, std::int32_t id, const std::string& command);
  // A pass while the Sun question is open: a stop goes out at once and the slew asked about is
  // dropped; otherwise the answer, when it has come, decides the slew; else the status poll goes on.
  void ContinueAsking();
  // The slew asked about is not made: its sender gets what Cancel gives. Called by passes and the shut-down.
  void DropAskedCommand();
  // The Sun check and the rate follow-up judge the target the command uses (see UsesHorizontalTarget).
  enum class SunCheck { Clear, Refused, Asking };
  SunCheck CheckSun(mountcmd::TargetUse use);
  void TrackingRateFollowUp(mountcmd::TargetUse use);
  // Whether a slew or sync goes to the alt-az target: ":MSS#" always, ":CM#" when the last target sent
  // was alt-az (the mount syncs to the target of the kind set last).
  bool UsesHorizontalTarget(mountcmd::TargetUse use) const;
  // The target in right ascension and declination (degrees) for the moment and site of the state: the
  // target keys, or the alt-az target turned with the state's sidereal time.
  void TargetPlace(mountcmd::TargetUse use, const Fundamentals::AstronomyState& state, double& ra,
                   double& dec) const;
  // Keeps a target command the mount was sent (the pass's step after the exchange).
  void RecordTarget(const std::string& command);
  void AfterSlewOrSync(mountcmd::TargetUse target, const std::string& reply);
  // The reply to ":FW1#" (mainboard) or ":FW2#": the dates are kept, and an outdated or unreadable one
  // disconnects the mount.
  void CheckMountFirmware(bool mainboard, const std::string& reply);
  void CheckDomeFirmwareFromQueue(const std::string& reply);
  void IdentificationFollowUp();
  void DisconnectMount();
  bool TimerPassWouldDoNothing() const;
  // Wakes the relay that exists now, when something a timer pass acts on changed outside it.
  static void WakeCurrentRelay();

  MountDomeRelayHooks hooks_;
  std::shared_ptr<IpcCommandQueue> queue_;
  std::shared_ptr<CountingSignal> pulseSignal_;
  std::shared_ptr<InProcessPulseGuiding> pulse_;
  std::shared_ptr<Wakeup> wakeup_;

  // What the relay thread still needs when an owner ends the relay inside one of its hooks.
  struct LoopShared {
    std::recursive_mutex passLock;  // one pass at a time; the shut-down's release waits for a pass
    std::atomic<bool> stop{false};
    std::atomic<bool> destroyed{false};
    std::atomic<std::thread::id> threadId{};
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
  };
  std::shared_ptr<LoopShared> shared_ = std::make_shared<LoopShared>();
  std::thread thread_;
  Fundamentals::ShutdownRegistration shutdownRegistration_;
  std::int64_t connectionHandlerToken_ = 0;
  std::atomic<bool> restartArmed_{false};
  std::atomic<std::int64_t> restartDueMs_{0};  // on the program's steady clock
  std::atomic<bool> windowCloseRequested_{false};
  std::mutex shutdownMutex_;
  bool shutDown_ = false;

  // The alt-az target last sent (":Sz", ":Sa"; degrees) and whether it was sent after the RA/Dec target
  // (":SRA", ":Sd", kept in the target keys). Written only by passes; read by the same passes.
  std::atomic<bool> horizontalTargetLast_{false};
  std::atomic<double> targetAltitude_{0.0};
  std::atomic<double> targetAzimuth_{0.0};

  // The slew or sync that waits for the user's answer to the Sun question: passes go on meanwhile.
  // Touched only by passes and by the shut-down's release, both under the pass lock.
  struct AskedCommand {
    std::string command;
    std::int32_t id = 0;
    std::int32_t length = 0;
  };
  std::optional<AskedCommand> asked_;
  mutable std::mutex questionMutex_;
  std::shared_ptr<ui::Question> openQuestion_;  // the question of asked_, for other threads
};

}  // namespace astrovane
