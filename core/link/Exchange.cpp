#include <algorithm>
#include <cstring>

#include "core/FailureLog.h"
#include "core/Log.h"
#include "core/link/Links.h"
#include "core/link/ReplyFraming.h"

namespace astrovane::Fundamentals {
namespace {

// One byte per character; a character outside ASCII becomes '?' (one per UTF-8 sequence).
std::string ToAsciiBytes(const std::string& command) {
  std::string out;
  out.reserve(command.size());
  for (unsigned char c : command) {
    if (c < 0x80) out.push_back(static_cast<char>(c));
    else if (c >= 0xC0) out.push_back('?');
    // continuation bytes belong to the '?' already written
  }
  return out;
}

bool LinkUsable(CommunicationChannel& ch) {
  const Transport* port = ch.ActiveTransport();
  return port && port->Usable();
}

struct ReadOutcome {
  std::size_t count = 0;
  bool hardFailure = false;
};

// Reads n bytes into the start of the buffer. A time-out ends it quietly with what arrived; so does
// the program's stop while the link is being connected (an identification reply).
ReadOutcome ReadExactly(CommunicationChannel& ch, std::size_t n) {
  ReadOutcome out;
  const int cancelFd = ch.Connecting.load() ? ConnectingStopFd() : -1;
  while (out.count < n) {
    if (!LinkUsable(ch)) {
      out.hardFailure = true;
      break;
    }
    const ReadResult r = ch.ActiveTransport()->Receive(ch.ReceiveBuffer.data() + out.count, n - out.count, cancelFd);
    if (r.status == ReadStatus::TimedOut || r.status == ReadStatus::Cancelled) break;
    if (r.status == ReadStatus::Failed || r.bytes == 0) {
      out.hardFailure = true;
      break;
    }
    out.count += r.bytes;
  }
  return out;
}

void ReportSendFailure(CommunicationDevice device, CommunicationChannel& ch) {
  ch.TransmitErrors++;
  ReportCommunicationLoss(device, ch, "ERROR: Communication send failed. Device disconnected.");
}

void DiscardStaleInput(CommunicationDevice device, CommunicationChannel& ch, Transport& port) {
  try {
    port.DiscardStale(ch.ResyncPending.load(), ch.ReceiveBuffer);
    Fundamentals::ClearFailure(DevicePlace(device, "receive buffer discard"));
  } catch (...) {
    Fundamentals::LogFailure(DevicePlace(device, "receive buffer discard"));
  }
}

// What the reads of one reply brought.
struct ReadReply {
  std::string text;
  bool hardFailure = false;  // the link broke (not a mere time-out)
  bool failed = false;       // an error ended the reading: whatever text there is counts for nothing
};

// Reads a reply of k characters: the first read, and a second one for what re-framing finds missing.
ReadReply ReadReplyBytes(CommunicationChannel& ch, std::size_t k) {
  ReadReply out;
  try {
    const std::uint8_t* buf = ch.ReceiveBuffer.data();
    const ReadOutcome first = ReadExactly(ch, k);
    ReplyFrame frame = FrameFirstRead({buf, first.count}, k);
    ReadOutcome second;
    if (frame.missing > 0) {
      second = ReadExactly(ch, frame.missing);
      AppendSecondRead(frame, {buf, second.count});
    }
    out.text = std::move(frame.text);
    out.hardFailure = first.hardFailure || second.hardFailure || !LinkUsable(ch);
  } catch (...) {
    out.failed = true;
    out.hardFailure = true;
  }
  return out;
}

// Clears the buffer over the reply's length (at least 99 bytes) and counts the receive.
void StartReceive(CommunicationChannel& ch, std::size_t k) {
  const std::size_t size = std::max<std::size_t>(99, k);
  if (ch.ReceiveBuffer.size() < size) ch.ReceiveBuffer.assign(size, 0);
  ch.ResyncPending = false;
  ch.ReceiveCount++;
  std::fill(ch.ReceiveBuffer.begin(), ch.ReceiveBuffer.begin() + static_cast<std::ptrdiff_t>(size), 0);
}

// An invalid reply is logged as it arrived and becomes k blanks; a broken link is reported as lost.
std::string RejectReply(CommunicationDevice device, CommunicationChannel& ch, const ReadReply& got, std::size_t k) {
  ch.ReceiveErrors++;
  ch.ResyncPending = true;
  WriteLog("ERROR: Received invalid response:");
  ch.ConsecutiveErrors++;
  WriteLog(EscapeForLog(got.text));
  if (got.hardFailure) ReportCommunicationLoss(device, ch, "ERROR: Communication lost. Device disconnected.");
  return std::string(k, ' ');
}

// A valid reply ends an error run and a pending loss, and times the exchange.
void AcceptReply(CommunicationChannel& ch, const std::string& reply, double elapsedMs) {
  ch.ConsecutiveErrors = 0;
  ch.LossStartMs = 0;
  WriteLog(EscapeForLog(reply));
  const int index = ch.LatencyIndex.load();
  ch.LatencyRing[static_cast<std::size_t>(index)] = elapsedMs;
  ch.LatencyIndex = (index + 1) % 10;
  if (ch.LatencySamples.load() < 10) ch.LatencySamples++;
}

}  // namespace

void SendCommand(CommunicationDevice device, const std::string& command) {
  CommunicationChannel& ch = GetChannel(device);
  std::lock_guard lock(ch.SyncRoot);
  ch.TransmitCount++;
  ch.ReplyTimerStart = std::chrono::steady_clock::now();
  WriteLog(EscapeForLog(command));
  const std::string bytes = ToAsciiBytes(command);
  bool sent = false;
  try {
    if (Transport* port = ch.ActiveTransport(); port && port->Usable()) {
      DiscardStaleInput(device, ch, *port);
      sent = port->Write(bytes);
    }
  } catch (...) {
    // The loss report below says only that the send failed; the cause goes to the log here.
    Fundamentals::LogFailure(DevicePlace(device, "command send"));
    sent = false;
  }
  if (sent) Fundamentals::ClearFailure(DevicePlace(device, "command send"));
  if (!sent) ReportSendFailure(device, ch);
}

std::string ReceiveReply(CommunicationDevice device, int replyLength) {
  CommunicationChannel& ch = GetChannel(device);
  std::lock_guard lock(ch.SyncRoot);
  ch.SetLastResponse("");
  if (replyLength <= 0) return "";
  const std::size_t k = static_cast<std::size_t>(replyLength);
  StartReceive(ch, k);
  const ReadReply got = ReadReplyBytes(ch, k);
  // Timed from the start of the send: the send and the log writes count too.
  const double elapsedMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ch.ReplyTimerStart).count();
  std::string reply = got.text;
  if (got.failed || !IsValidReply(got.text, k)) reply = RejectReply(device, ch, got, k);
  else AcceptReply(ch, reply, elapsedMs);
  ch.SetLastResponse(reply);
  if (ch.ConsecutiveErrors.load() >= 10)
    ReportCommunicationLoss(device, ch, "ERROR: Too many communication errors. Device disconnected.");
  return ch.LastResponse();
}

std::string SendCommandAndReceive(CommunicationDevice device, const std::string& command, int replyLength) {
  CommunicationChannel& ch = GetChannel(device);
  std::lock_guard lock(ch.SyncRoot);
  SendCommand(device, command);
  ReceiveReply(device, replyLength);
  return ch.LastResponse();
}

void RecordReceiveError(CommunicationDevice device, const std::string& text) {
  CommunicationChannel& ch = GetChannel(device);
  ch.ReceiveErrors++;
  ch.ResyncPending = true;
  WriteLog(text);
}

}  // namespace astrovane::Fundamentals
