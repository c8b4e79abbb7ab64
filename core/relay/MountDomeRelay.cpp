#include "core/relay/MountDomeRelay.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/BackgroundTasks.h"
#include "core/FailureLog.h"
#include "core/Language.h"
#include "core/Log.h"
#include "core/ProgramState.h"
#include "core/commands/DomeReplies.h"
#include "core/commands/MountCommandMeaning.h"
#include "core/commands/MountCommands.h"
#include "core/commands/MountReplies.h"
#include "core/Settings.h"
#include "core/link/Links.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"
#include "core/relay/ModelCapabilities.h"
#include "core/relay/MountAstronomy.h"
#include "core/relay/MountQueryReplies.h"
#include "core/relay/RelayText.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

namespace astrovane {
namespace {

using Device = CommunicationDevice;

// The queue of the relay that exists now, for QueueMountCommand from any thread.
std::mutex g_currentQueueLock;
std::shared_ptr<IpcCommandQueue> g_currentQueue;
MountDomeRelay* g_currentRelay = nullptr;  // under g_currentQueueLock

std::shared_ptr<IpcCommandQueue> CurrentQueue() {
  std::lock_guard lock(g_currentQueueLock);
  return g_currentQueue;
}


constexpr double kRadiansPerDegree = 1.0 / 57.29577951308232;
constexpr double kSunWarningCosine = 0.9993908270190958;   // 2 degrees
constexpr double kRateFollowUpCosine = 0.9999984769132877; // 0.1 degree

double CosineBetween(double ra1, double dec1, double ra2, double dec2) {
  const double d1 = dec1 * kRadiansPerDegree, d2 = dec2 * kRadiansPerDegree;
  return std::sin(d1) * std::sin(d2) + std::cos(d1) * std::cos(d2) * std::cos((ra1 - ra2) * kRadiansPerDegree);
}

// The slew or sync target the relay last saw go to the mount (degrees; unparsable text counts as 0).
void ReadTarget(double& ra, double& dec) {
  ra = num::ParseDouble(Fundamentals::GetSetting("MountTargetRightAscension")).value_or(0.0);
  dec = num::ParseDouble(Fundamentals::GetSetting("MountTargetDeclination")).value_or(0.0);
}

void ShowErrorBox(const char* english, const char* chinese) {
  Fundamentals::ShowMessage(ErrorMessageCaption(IsChinese()),
                            ByLanguage(IsChinese(), english, chinese), RelayDurations().errorBoxCountdownMs.load());
}

// The log line, then a failure box that closes itself.
void ReportRefusal(const char* logLine, const char* english, const char* chinese) {
  Fundamentals::WriteLog(logLine);
  ShowErrorBox(english, chinese);
}

bool DeviceConnectedFor(const std::string& command) {
  return domecmd::IsDomeCommand(command) ? Fundamentals::DomeConnected.load() : Fundamentals::MountConnected.load();
}

std::atomic<std::int32_t>& MovingFlag(mountcmd::Direction direction) {
  MountStatus& s = SharedMountStatus();
  switch (direction) {
    case mountcmd::Direction::North: return s.MovingNorth;
    case mountcmd::Direction::East: return s.MovingEast;
    case mountcmd::Direction::South: return s.MovingSouth;
    case mountcmd::Direction::West: break;
  }
  return s.MovingWest;
}

// An accepted stop ends the manual motion of the axes it stops.
void ClearMovingFlags(const mountcmd::CommandMeaning& stop) {
  using mountcmd::AxisMotion;
  using mountcmd::Direction;
  if (stop.declination == AxisMotion::Stops) {
    MovingFlag(Direction::North).exchange(0);
    MovingFlag(Direction::South).exchange(0);
  }
  if (stop.rightAscension == AxisMotion::Stops) {
    MovingFlag(Direction::East).exchange(0);
    MovingFlag(Direction::West).exchange(0);
  }
}

// The moment of the mount's clock at its site; the sidereal time computed on the way is kept too, as the
// status shows it.
Fundamentals::AstronomyState MountMoment() {
  MountStatus& s = SharedMountStatus();
  Fundamentals::AstronomyState state;
  Fundamentals::UpdateLocalSiderealTime(state);
  s.LocalSiderealTime.store(state.LocalSiderealTime);
  s.SiderealOffset.store(state.SiderealOffset);
  return state;
}

}  // namespace

RelayDurationSettings& RelayDurations() {
  static RelayDurationSettings settings;
  return settings;
}

MountDomeRelay::MountDomeRelay(MountDomeRelayHooks hooks)
    : hooks_(std::move(hooks)), wakeup_(std::make_shared<Wakeup>()) {
  MountStatus& s = SharedMountStatus();
  s.ApplyStartValues();
  pulseSignal_ = std::make_shared<CountingSignal>(1000);
  pulseSignal_->SetWakeup(wakeup_);
  queue_ = std::make_shared<IpcCommandQueue>(kMountCommandQueueName);
  queue_->Semaphore()->SetWakeup(wakeup_);
  pulse_ = InProcessPulseGuiding::CreateCurrent(pulseSignal_);
  pulse_->Reset();
  {
    std::lock_guard lock(g_currentQueueLock);
    g_currentQueue = queue_;
    g_currentRelay = this;
  }
  // Shut-down stops a relay that its window has not stopped yet.
  shutdownRegistration_ = Fundamentals::ShutdownRegistration("mount/dome relay", [this] { Shutdown(); });
  // A connection ends the idle wait at once (the wake-up is shared, so a late call harms nothing).
  connectionHandlerToken_ = Fundamentals::AddConnectionStateChangedHandler(
      [wakeup = wakeup_](CommunicationDevice, bool) { wakeup->Notify(); });
}

MountDomeRelay::~MountDomeRelay() {
  shutdownRegistration_.Reset();
  shared_->destroyed.store(true);
  Shutdown();
}

void MountDomeRelay::ReadStartupStatus() {
  ApplyStartupValues();
  ReadConnectedDevices();
}

void MountDomeRelay::ApplyStartupValues() {
  MountStatus& s = SharedMountStatus();
  Fundamentals::SetSetting("DomeModel", num::FormatInt(Fundamentals::DomeType.load()));
  ApplyMountModelCapabilities();
  s.LastPollTimeMs.store(CurrentJulianMilliseconds());
  s.LastPollSteadyMs.store(SteadyMilliseconds());
}

void MountDomeRelay::ReadConnectedDevices() {
  MountStatus& s = SharedMountStatus();
  if (Fundamentals::MountConnected.load()) {
    PollMountLocationAndStatus();
    if (!ReadMountTime(true)) {
      SetMountTime(true);
      ReadMountTime(false);
    }
    ReadMountPosition();
    QueueMountCommand(mountcmd::GetMainboardFirmware(), mountcmd::kFirmwareReplyLength);
    QueueMountCommand(mountcmd::GetAxisBoardFirmware(), mountcmd::kFirmwareReplyLength);
  }
  if (Fundamentals::DomeConnected.load()) {
    const int type = Fundamentals::DomeType.load();
    if (type == 2 || type == 6) {
      auto value = num::ParseDouble(Fundamentals::GetSetting("DomeCloseValue"));
      double closeAltitude = value.value_or(90.0);
      if (!value || !(closeAltitude >= 80.0 && closeAltitude <= 90.0)) {
        closeAltitude = 90.0;
        Fundamentals::SetSetting("DomeCloseValue", "90");
      }
      s.DomeCloseAltitude.store(closeAltitude);
      PollDomeStatus(1);
    }
    PollDomeStatus(0);
    SendDomeCommand(domecmd::GetFirmware(), domecmd::kFirmwareReplyLength);
  }
}

void MountDomeRelay::Start() {
  if (thread_.joinable() || shared_->stop.load()) return;
  thread_ = std::thread([this, shared = shared_] {
    shared->threadId.store(std::this_thread::get_id());
    Fundamentals::RunReported([this] { Run(); });
    shared->ended->store(true);
  });
}

void MountDomeRelay::Run() {
  // Held here: an owner may end the relay inside a pass, and then nothing of it is touched again.
  const auto shared = shared_;
  const auto queue = queue_;
  const auto pulseSignal = pulseSignal_;
  const auto wakeup = wakeup_;
  using clock = std::chrono::steady_clock;
  auto period = [] { return std::chrono::milliseconds(RelayDurations().relayPeriodMs.load()); };
  auto nextTimerPass = clock::now() + period();
  auto nextQuestionLook = clock::now();
  bool timerArmed = true;
  while (!shared->stop.load()) {
    // One pass for every signal of the queue or the pulse holder, as a registered wait would run it.
    if (queue->Semaphore()->TryAcquire() || pulseSignal->TryAcquire()) {
      OnRelayTimerElapsed(false);
      if (shared->destroyed.load()) return;
      continue;
    }
    const auto now = clock::now();
    // While the Sun question is open, passes look for its answer (and poll) whatever the timer does.
    const bool asking = OpenQuestion() != nullptr;
    if (asking && now >= nextQuestionLook) {
      nextQuestionLook = now + std::chrono::milliseconds(std::max(1, RelayDurations().questionSliceMs.load()));
      OnRelayTimerElapsed(false);
      if (shared->destroyed.load()) return;
      continue;
    }
    // With nothing connected a timer pass would change nothing anyone reads: it waits for a wake-up
    // (a connection, a queued command or pulse, a restart, the stop) and then comes at once.
    const bool timerIdle = timerArmed && TimerPassWouldDoNothing();
    if (timerArmed && !timerIdle && now >= nextTimerPass) {
      timerArmed = OnRelayTimerElapsed(true);
      if (shared->destroyed.load()) return;
      nextTimerPass = clock::now() + period();
      continue;
    }
    if (restartArmed_.load() && SteadyMilliseconds() >= restartDueMs_.load()) {
      restartArmed_.store(false);
      OnRestartTimerElapsed();
      if (shared->destroyed.load()) return;
      continue;
    }
    auto deadline = now + std::chrono::seconds(1);
    if (timerIdle) deadline = now + std::chrono::milliseconds(std::max(1, RelayDurations().idleRecheckMs.load()));
    if (timerArmed && !timerIdle && nextTimerPass < deadline) deadline = nextTimerPass;
    if (asking && nextQuestionLook < deadline) deadline = nextQuestionLook;
    if (restartArmed_.load()) {
      // The restart is timed by the program's steady clock (tests drive it): wake when it would be due.
      const auto restartAt = now + std::chrono::milliseconds(std::max<std::int64_t>(0, restartDueMs_.load() - SteadyMilliseconds()));
      if (restartAt < deadline) deadline = restartAt;
    }
    wakeup->WaitUntil(deadline);
  }
}

bool MountDomeRelay::TimerPassWouldDoNothing() const {
  const MountStatus& s = SharedMountStatus();
  // A pass that is not ready or is closing still runs: it ends the timer.
  return !Fundamentals::MountConnected.load() && !Fundamentals::DomeConnected.load() &&
         !s.MountFirmwareOutdated.load() && !s.DomeFirmwareOutdated.load() &&
         !Fundamentals::RestartRequested.load() && s.Ready.load() && s.Closing.load() == 0;
}

void MountDomeRelay::WakeCurrentRelay() {
  std::lock_guard lock(g_currentQueueLock);
  if (g_currentRelay) g_currentRelay->wakeup_->Notify();
}

void MountDomeRelay::Shutdown() {
  {
    std::lock_guard lock(shutdownMutex_);
    if (shutDown_) return;
    shutDown_ = true;
  }
  Fundamentals::RemoveConnectionStateChangedHandler(connectionHandlerToken_);
  MountStatus& s = SharedMountStatus();
  s.Closing.exchange(1);
  shared_->stop.store(true);
  // A pass waiting for the user's answer to the Sun question gets Cancel: nobody can answer any more.
  if (auto question = OpenQuestion()) question->Answer(ui::kAnswerCancel);
  restartArmed_.store(false);
  wakeup_->Notify();
  if (thread_.joinable()) {
    if (std::this_thread::get_id() != shared_->threadId.load()) {
      thread_.join();
    } else {
      // Joining would wait for ourselves: the thread ends after this pass, and the task set joins it.
      Fundamentals::WriteLog("ERROR: The mount/dome relay was destroyed by its own thread; the thread ends after its current pass.");
      Fundamentals::HandOverThread(std::move(thread_), shared_->ended);
    }
  }
  std::lock_guard passLock(shared_->passLock);
  DropAskedCommand();
  InProcessPulseGuiding::ClearCurrent(pulse_);
  {
    std::lock_guard lock(g_currentQueueLock);
    if (g_currentQueue == queue_) g_currentQueue.reset();
    if (g_currentRelay == this) g_currentRelay = nullptr;
  }
  queue_->Dispose();
  pulseSignal_->Close();
}

void MountDomeRelay::EnableRestartTimer() {
  restartDueMs_.store(SteadyMilliseconds() + RelayDurations().restartDelayMs.load());
  restartArmed_.store(true);
  wakeup_->Notify();
}

void MountDomeRelay::EnableCurrentRestartTimer() {
  std::lock_guard lock(g_currentQueueLock);
  if (g_currentRelay) g_currentRelay->EnableRestartTimer();
}

std::shared_ptr<ui::Question> MountDomeRelay::OpenQuestion() const {
  std::lock_guard lock(questionMutex_);
  return openQuestion_;
}

bool MountDomeRelay::OnRelayTimerElapsed(bool rearmTimer) {
  const auto shared = shared_;
  std::lock_guard lock(shared->passLock);
  MountStatus& s = SharedMountStatus();
  if (!s.Ready.load() || s.Closing.load() != 0) return false;
  try {
    RelayMountCommand();
    if (shared->destroyed.load()) return false;
    if (s.MountFirmwareOutdated.exchange(false)) {
      Fundamentals::ShowMessage(ErrorMessageCaption(IsChinese()),
                                ByLanguage(IsChinese(),
                                           "Supported Velsant mount detected, but the firmware is outdated. Please "
                                           "update to the latest firmware first.",
                                           "已检测到可支持的维岚(Velsant)赤道/经纬仪, 但是固件已过时。请先更新固件。"));
    }
    if (s.DomeFirmwareOutdated.exchange(false)) {
      Fundamentals::ShowMessage(ErrorMessageCaption(IsChinese()),
                                ByLanguage(IsChinese(),
                                           "Supported Velsant dome detected, but the firmware is outdated. Please "
                                           "update to the latest firmware first.",
                                           "已检测到可支持的维岚(Velsant)圆顶, 但是固件已过时。请先更新固件。"));
    }
    Fundamentals::ClearFailure("Mount/dome relay pass");
  } catch (...) {
    // A failed pass is dropped; the next one starts afresh.
    Fundamentals::LogFailure("Mount/dome relay pass");
  }
  try {
    s.RestartCloseRequested.store(Fundamentals::RestartRequested.load());
    if (s.RestartCloseRequested.load()) {
      if (!windowCloseRequested_.exchange(true) && hooks_.closeApplicationWindow) {
        const auto close = hooks_.closeApplicationWindow;  // a copy: the owner may end the relay in it
        close();
        Fundamentals::ClearFailure("Mount/dome relay restart check");
      }
      return false;
    }
    return rearmTimer && s.Ready.load() && s.Closing.load() == 0;
  } catch (...) {
    Fundamentals::LogFailure("Mount/dome relay restart check");
    return rearmTimer;
  }
}

void MountDomeRelay::OnRestartTimerElapsed() {
  MountStatus& s = SharedMountStatus();
  if (!s.Ready.load() || s.Closing.load() != 0) return;
  Fundamentals::RestartRequested.store(true);
  if (!windowCloseRequested_.exchange(true) && hooks_.closeApplicationWindow) {
    const auto close = hooks_.closeApplicationWindow;
    close();
  }
}

void MountDomeRelay::RelayMountCommand() {
  MountStatus& s = SharedMountStatus();
  s.RelayPassTimeMs.store(CurrentJulianMilliseconds());

  std::int32_t raMs = 0, decMs = 0;
  if (pulse_ && pulse_->TakePending(raMs, decMs)) {
    SendPulseGuide(raMs, true);
    SendPulseGuide(decMs, false);
  }

  if (asked_) {
    ContinueAsking();
    return;
  }
  std::string command;
  std::int32_t id = 0, length = 0;
  if (!queue_->TryDequeue(command, id, length)) {
    IdlePoll();
    return;
  }
  if (!DeviceConnectedFor(command)) command.clear();
  if (const mountcmd::CommandMeaning* meaning = mountcmd::FindCommandMeaning(command);
      meaning && meaning->target != mountcmd::TargetUse::None) {
    switch (CheckSun(meaning->target)) {
      case SunCheck::Clear: break;
      case SunCheck::Refused: command.clear(); break;
      case SunCheck::Asking:
        // The link is not held while a person answers: later passes send stops and poll meanwhile.
        asked_ = AskedCommand{std::move(command), id, length};
        ContinueAsking();  // a question that could not be shown is answered already
        return;
    }
  }
  SendAndAnswer(std::move(command), id, length);
}

void MountDomeRelay::ContinueAsking() {
  std::string command;
  std::int32_t id = 0, length = 0;
  // Only stops go ahead of the question; every other command keeps its place until it is answered.
  if (queue_->TryDequeueFirst([](const std::string& text) { return mountcmd::IsStop(text); }, command, id, length)) {
    const auto shared = shared_;
    SendAndAnswer(std::move(command), id, length);
    if (shared->destroyed.load()) return;
    Fundamentals::WriteLog("Mount slew or sync dropped: a stop was sent while the Sun warning was open.");
    DropAskedCommand();
    return;
  }
  const auto question = OpenQuestion();
  const std::optional<int> answer = question ? question->TryGet() : std::optional<int>(ui::kAnswerCancel);
  if (!answer) {
    IdlePoll();
    return;
  }
  AskedCommand asked = std::move(*asked_);
  asked_.reset();
  {
    std::lock_guard lock(questionMutex_);
    openQuestion_.reset();
  }
  if (*answer == ui::kAnswerOk) {
    SharedMountStatus().SunWarningConfirmations.fetch_add(1);
  } else {
    asked.command.clear();
  }
  SendAndAnswer(std::move(asked.command), asked.id, asked.length);
}

void MountDomeRelay::DropAskedCommand() {
  std::shared_ptr<ui::Question> question;
  {
    std::lock_guard lock(questionMutex_);
    question = std::move(openQuestion_);
  }
  // The box may stay on screen; its answer now changes nothing.
  if (question) question->Answer(ui::kAnswerCancel);
  if (!asked_) return;
  const std::int32_t id = asked_->id;
  asked_.reset();
  queue_->InProcessQueue()->Complete(id, "");
}

bool MountDomeRelay::TakeForSending(CommunicationChannel& link, std::int32_t id, const std::string& command) {
  if (id == IpcCommandQueue::LocalRequestId) return true;
  // The reply comes within the link's own read time-out, or it is blanks.
  const Fundamentals::Transport* port = link.ActiveTransport();
  const int replyWaitMs = port ? port->ReadTimeoutMs() : 0;
  if (queue_->InProcessQueue()->Take(id, replyWaitMs)) return true;
  if (!mountcmd::IsSlewOrSync(command)) return true;  // still sent; nobody reads its reply
  // Its Alpaca client gave up waiting (the Sun question can outlast the wait) and was told the slew
  // or sync failed: making it now would move the mount behind the client's back.
  Fundamentals::WriteLog("ERROR: Mount slew or sync dropped: its Alpaca client stopped waiting for it.");
  return false;
}

void MountDomeRelay::SendAndAnswer(std::string command, std::int32_t id, std::int32_t length) {
  const auto shared = shared_;
  const auto queue = queue_;
  const Device device = domecmd::IsDomeCommand(command) ? Device::Dome : Device::Mount;
  // Checked again: the mount may have gone while the Sun question was open.
  if (!DeviceConnectedFor(command)) command.clear();
  std::string reply;
  if (!command.empty()) {
    CommunicationChannel& link = Fundamentals::GetChannel(device);
    std::lock_guard linkLock(link.SyncRoot);
    if (TakeForSending(link, id, command)) {
      reply = Fundamentals::SendCommandAndReceive(device, command, length);
    } else {
      command.clear();
    }
  }
  // Whatever the interpretation throws, the sender still gets its reply.
  try {
    InterpretReply(command, reply);
    if (shared->destroyed.load()) {
      queue->InProcessQueue()->Complete(id, reply);
      return;
    }
    if (Fundamentals::MountConnected.load()) RecordTarget(command);
  } catch (...) {
    queue->InProcessQueue()->Complete(id, reply);
    throw;
  }
  queue->InProcessQueue()->Complete(id, reply);
}

void MountDomeRelay::IdlePoll() {
  MountStatus& s = SharedMountStatus();
  if (SteadyMilliseconds() - s.LastPollSteadyMs.load() <= RelayDurations().idlePollIntervalMs.load()) return;
  if (Fundamentals::MountConnected.load()) {
    // Each query runs even when the one before failed.
    try {
      if (s.RefreshBasicInformation.load()) ReadMountTime(false);
      Fundamentals::ClearFailure("Mount time poll");
    } catch (...) {
      Fundamentals::LogFailure("Mount time poll");
    }
    try {
      ReadMountPosition();
      Fundamentals::ClearFailure("Mount position poll");
    } catch (...) {
      Fundamentals::LogFailure("Mount position poll");
    }
    try {
      PollMountLocationAndStatus();
      Fundamentals::ClearFailure("Mount status poll");
    } catch (...) {
      Fundamentals::LogFailure("Mount status poll");
    }
  }
  if (Fundamentals::DomeConnected.load()) {
    PollDomeStatus(0);
    const int type = Fundamentals::DomeType.load();
    if (type == 2 || type == 6) PollDomeStatus(1);
  }
  s.LastPollTimeMs.store(CurrentJulianMilliseconds());
  s.LastPollSteadyMs.store(SteadyMilliseconds());
}

void MountDomeRelay::SendPulseGuide(std::int32_t durationMs, bool rightAscension) {
  if (durationMs == 0 || !Fundamentals::MountConnected.load()) return;
  const std::int64_t magnitude = std::llabs(static_cast<long long>(durationMs));
  const std::int64_t end = CurrentUtcTicks() + (magnitude + 20) * 10000;
  if (pulse_) pulse_->MarkSent(rightAscension, end);
  Fundamentals::SendCommand(Device::Mount, mountcmd::PulseGuide(durationMs, rightAscension));
}

void MountDomeRelay::RecordTarget(const std::string& command) {
  if (const auto target = mountcmd::ParseTargetCommand(command)) {
    Fundamentals::SetSetting(target->rightAscension ? "MountTargetRightAscension" : "MountTargetDeclination",
                             num::FormatDouble(target->degrees));
    MountStatus& s = SharedMountStatus();
    (target->rightAscension ? s.TargetRightAscensionSet : s.TargetDeclinationSet).store(true);
    horizontalTargetLast_.store(false);
  } else if (const auto horizontal = mountcmd::ParseHorizontalTargetCommand(command)) {
    (horizontal->azimuth ? targetAzimuth_ : targetAltitude_).store(horizontal->degrees);
    horizontalTargetLast_.store(true);
  }
}

bool MountDomeRelay::UsesHorizontalTarget(mountcmd::TargetUse use) const {
  return use == mountcmd::TargetUse::HorizontalSlew ||
         (use == mountcmd::TargetUse::Sync && horizontalTargetLast_.load());
}

void MountDomeRelay::TargetPlace(mountcmd::TargetUse use, const Fundamentals::AstronomyState& state, double& ra,
                                 double& dec) const {
  if (!UsesHorizontalTarget(use)) {
    ReadTarget(ra, dec);
    return;
  }
  // The inverse of the transform that gives an equatorial mount's altitude and azimuth, at the moment
  // the Sun or the Moon was computed for, so target and body are compared in one frame.
  Fundamentals::AstronomyState turned = state;
  Fundamentals::HorizontalToEquatorial(turned, targetAltitude_.load(), targetAzimuth_.load());
  ra = turned.ResultRightAscension;
  dec = turned.ResultDeclination;
}

MountDomeRelay::SunCheck MountDomeRelay::CheckSun(mountcmd::TargetUse use) {
  MountStatus& s = SharedMountStatus();
  double sunRa = 0, sunDec = 0;
  Fundamentals::AstronomyState state = MountMoment();
  Fundamentals::GetSolarSystemBodyPosition(state, Fundamentals::BodySun, sunRa, sunDec);
  if (!std::isfinite(sunRa) || !std::isfinite(sunDec)) {
    // Nothing can tell how near the Sun the target lies, so the slew is not made.
    Fundamentals::WriteLog("ERROR: Mount slew or sync refused: the distance from the Sun cannot be computed.");
    return SunCheck::Refused;
  }
  s.SunRightAscension.store(sunRa);
  s.SunDeclination.store(sunDec);
  double ra = 0, dec = 0;
  TargetPlace(use, state, ra, dec);
  if (CosineBetween(ra, dec, sunRa, sunDec) <= kSunWarningCosine) return SunCheck::Clear;
  if (s.SunWarningOnce.load() && s.SunWarningConfirmations.load() != 0) return SunCheck::Clear;

  // The answer travels with the question; a shut-down answers Cancel.
  auto question = Fundamentals::AskQuestion(
      ByLanguage(IsChinese(), "WARNING!", "警告!"),
      ByLanguage(IsChinese(),
                 "WARNING! Looking at the Sun directly, including nearby sky, will cause permanent eye damage!",
                 "警告！直接观测太阳及附近会对您的视力造成永久损伤！"));
  std::lock_guard lock(questionMutex_);
  openQuestion_ = std::move(question);
  return SunCheck::Asking;
}

void MountDomeRelay::TrackingRateFollowUp(mountcmd::TargetUse use) {
  MountStatus& s = SharedMountStatus();
  double ra = 0, dec = 0;
  // An alt-az target needs the moment now; an RA/Dec target takes it only for the Moon, as before.
  std::optional<Fundamentals::AstronomyState> state;
  if (UsesHorizontalTarget(use)) state = MountMoment();
  TargetPlace(use, state ? *state : Fundamentals::AstronomyState{}, ra, dec);
  int code = 0;
  if (CosineBetween(ra, dec, s.SunRightAscension.load(), s.SunDeclination.load()) > kRateFollowUpCosine) {
    code = 2;
  } else {
    if (!state) state = MountMoment();
    double moonRa = 0, moonDec = 0;
    Fundamentals::GetSolarSystemBodyPosition(*state, Fundamentals::BodyMoon, moonRa, moonDec);
    s.MoonRightAscension.store(moonRa);
    s.MoonDeclination.store(moonDec);
    if (CosineBetween(ra, dec, moonRa, moonDec) > kRateFollowUpCosine) code = 1;
  }
  s.TrackingRateCode.store(code);
  if (s.LastTrackingRateCode.load() != code) {
    s.LastTrackingRateCode.store(code);
    QueueMountCommand(mountcmd::SetTrackingRate(code), mountcmd::kAcceptedReplyLength);
  }
}

void MountDomeRelay::InterpretReply(const std::string& command, std::string& reply) {
  // The command table names what each reply is for; commands it does not know are answered only.
  const mountcmd::CommandMeaning* meaning = mountcmd::FindCommandMeaning(command);
  if (!meaning) return;
  using mountcmd::ReplyUse;
  switch (meaning->reply) {
    case ReplyUse::None: break;
    case ReplyUse::Status: relay::StoreQueryReply(*meaning, reply); break;
    case ReplyUse::MainboardFirmware: CheckMountFirmware(true, reply); break;
    case ReplyUse::AxisBoardFirmware: CheckMountFirmware(false, reply); break;
    case ReplyUse::DomeFirmware: CheckDomeFirmwareFromQueue(reply); break;
    case ReplyUse::ParkResult:
      if (reply == "0") ReportRefusal("ERROR: Mount park failed.", "Park failed.", "无法归位到指定位置。");
      break;
    case ReplyUse::TargetResult: AfterSlewOrSync(meaning->target, reply); break;
    case ReplyUse::MoveStarted:
      reply.assign(1, '1');  // the mount answers nothing; the sender counts this as accepted
      if (meaning->move) MovingFlag(*meaning->move).exchange(1);
      break;
    case ReplyUse::StopResult:
      if (reply == "1") ClearMovingFlags(*meaning);
      break;
    case ReplyUse::Identification: IdentificationFollowUp(); break;
  }
}

void MountDomeRelay::AfterSlewOrSync(mountcmd::TargetUse target, const std::string& reply) {
  if (reply == "1") {
    TrackingRateFollowUp(target);
  } else if (reply == "0") {
    if (target == mountcmd::TargetUse::Sync) {
      ReportRefusal("ERROR: Mount sync failed. Target exceeds the limit!", "Sync failed. Target exceeds the limit!",
                    "无法同步到指定位置, 目标已超出限位！");
    } else {
      ReportRefusal("ERROR: Mount slew failed. Target exceeds the limit!", "Slew failed. Target exceeds the limit!",
                    "无法运动到指定位置, 目标已超出限位！");
    }
  }
}

void MountDomeRelay::DisconnectMount() {
  if (Fundamentals::ClearConnected(Device::Mount)) Fundamentals::RaiseConnectionStateChanged(Device::Mount, false);
}

void MountDomeRelay::CheckMountFirmware(bool mainboard, const std::string& reply) {
  MountStatus& s = SharedMountStatus();
  const auto dates = mountcmd::ParseFirmwareDates(reply);
  if (!dates) {
    DisconnectMount();
    return;
  }
  const int model = Fundamentals::MountModelCode.load();
  // Judges one date; true when it marks the mount for disconnection.
  auto rejects = [&](const mountcmd::FirmwareDate& date, bool onMainboard) {
    if (!date.number) return true;
    bool unsupported = false;
    const bool outdated = onMainboard ? relay::MainboardFirmwareOutdated(model, *date.number, unsupported)
                                      : relay::AxisBoardFirmwareOutdated(model, *date.number, unsupported);
    if (outdated) s.MountFirmwareOutdated.store(true);
    return unsupported || outdated;
  };
  bool disconnect = false;
  if (mainboard) {
    Fundamentals::MainboardFirmwareDate.Set(dates->first.text);
    Fundamentals::HandControllerFirmwareDate.Set(dates->second.text);
    disconnect = rejects(dates->first, true);
  } else {
    Fundamentals::RaBoardFirmwareDate.Set(dates->first.text);
    Fundamentals::DecBoardFirmwareDate.Set(dates->second.text);
    const bool raRejected = rejects(dates->first, false);
    const bool decRejected = rejects(dates->second, false);
    disconnect = raRejected || decRejected;
  }
  if (disconnect) DisconnectMount();
}

void MountDomeRelay::CheckDomeFirmwareFromQueue(const std::string& reply) {
  MountStatus& s = SharedMountStatus();
  bool disconnect = true;
  if (const auto firmware = domecmd::ParseFirmware(reply)) {
    Fundamentals::DomeFirmwareDate.Set(firmware->dateText);
    if (firmware->date) {
      disconnect = relay::DomeFirmwareOutdated(*firmware->date);
      if (disconnect) s.DomeFirmwareOutdated.store(true);
    }
  }
  if (disconnect && Fundamentals::ClearConnected(Device::Dome))
    Fundamentals::RaiseConnectionStateChanged(Device::Dome, false);
}

void MountDomeRelay::IdentificationFollowUp() {
  MountStatus& s = SharedMountStatus();
  const auto shared = shared_;
  // Copies: the owner may end the relay inside a hook, and then nothing of it is touched again.
  const auto updateMount = hooks_.updateMountConnectionState;
  const auto updateDome = hooks_.updateDomeConnectionState;
  Fundamentals::ParseDeviceInfo(Device::Mount);
  if (updateMount) updateMount(Fundamentals::MountConnected.load());
  if (updateDome) updateDome(Fundamentals::DomeConnected.load());
  if (shared->destroyed.load()) return;
  if (Fundamentals::MountConnected.load()) {
    ApplyMountModelCapabilities();
    s.MountFirmwareOutdated.store(false);
    QueueMountCommand(mountcmd::GetMainboardFirmware(), mountcmd::kFirmwareReplyLength);
    QueueMountCommand(mountcmd::GetAxisBoardFirmware(), mountcmd::kFirmwareReplyLength);
  }
  if (Fundamentals::DomeConnected.load()) {
    s.DomeFirmwareOutdated.store(false);
    SendDomeCommand(domecmd::GetFirmware(), domecmd::kFirmwareReplyLength);
    if (updateDome) updateDome(Fundamentals::DomeConnected.load());
  }
}

void MountDomeRelay::QueueMountCommand(const std::string& command, int replyLength) {
  auto queue = CurrentQueue();
  if (!queue) return;
  // The queue writes what the command will do to the live status, before the relay is woken.
  if (queue->Enqueue(command, replyLength)) queue->Signal();
}

void MountDomeRelay::ApplyMountModelCapabilities() {
  astrovane::ApplyMountModelCapabilities(Fundamentals::MountModelCode.load());
}

double MountDomeRelay::GetMountJulianDate() { return SharedMountStatus().GetMountJulianDate(); }

}  // namespace astrovane
