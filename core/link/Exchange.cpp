#include <algorithm>
#include <cstring>

#include "core/FailureLog.h"
#include "core/Log.h"
#include "core/link/Links.h"

namespace astrovane::Fundamentals {
namespace {

bool IsMeaningful(std::uint8_t b) {
  return b == '#' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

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
  if (ch.UseSocket.load()) return ch.Socket && ch.Socket->Connected();
  return ch.SerialPort && ch.SerialPort->IsOpen();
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
    std::uint8_t* dest = ch.ReceiveBuffer.data() + out.count;
    const ReadResult r = ch.UseSocket.load() ? ch.Socket->Receive(dest, n - out.count, cancelFd)
                                             : ch.SerialPort->Read(dest, n - out.count, cancelFd);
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

void DrainSocketInput(CommunicationDevice device, CommunicationChannel& ch) {
  try {
    while (ch.Socket) {
      const int available = ch.Socket->Available();
      if (available <= 0) break;
      const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(available), ch.ReceiveBuffer.size());
      const ReadResult r = ch.Socket->Receive(ch.ReceiveBuffer.data(), take);
      if (r.status != ReadStatus::Ok || r.bytes == 0) break;
    }
    Fundamentals::ClearFailure(DevicePlace(device, "receive buffer discard"));
  } catch (...) {
    Fundamentals::LogFailure(DevicePlace(device, "receive buffer discard"));
  }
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
    if (ch.UseSocket.load()) {
      if (ch.ResyncPending.load()) DrainSocketInput(device, ch);
      sent = ch.Socket && ch.Socket->Connected() && ch.Socket->SendAll(bytes);
    } else if (ch.SerialPort && ch.SerialPort->IsOpen()) {
      // Every serial command starts on an empty input buffer: no stale reply can be taken for its own.
      ch.SerialPort->DiscardInBuffer();
      ch.SerialPort->DiscardOutBuffer();
      sent = ch.SerialPort->Write(bytes);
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
  const std::size_t size = std::max<std::size_t>(99, k);
  if (ch.ReceiveBuffer.size() < size) ch.ReceiveBuffer.assign(size, 0);
  ch.ResyncPending = false;
  ch.ReceiveCount++;
  std::fill(ch.ReceiveBuffer.begin(), ch.ReceiveBuffer.begin() + static_cast<std::ptrdiff_t>(size), 0);
  const std::uint8_t* buf = ch.ReceiveBuffer.data();

  std::string reply;
  bool complete = false;
  bool hardFailure = false;
  try {
    const bool serial = !ch.UseSocket.load();
    ReadOutcome first;
    if (serial && !(ch.SerialPort && ch.SerialPort->IsOpen())) first.hardFailure = true;
    else first = ReadExactly(ch, k);

    if (first.count == k && (buf[k - 1] == '#' || (k == 1 && (buf[0] == '0' || buf[0] == '1')))) {
      reply.assign(reinterpret_cast<const char*>(buf), k);
      complete = true;  // an earlier '#' is judged below
    } else {
      // Find the reply again: drop trailing noise, and anything up to a '#' that ends an older reply.
      std::size_t m = 0;
      for (std::size_t i = 0; i < first.count; ++i)
        if (IsMeaningful(buf[i])) m = i + 1;
      std::ptrdiff_t h = -1;
      for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(m) - 2; i >= 0; --i)
        if (buf[i] == '#') {
          h = i;
          break;
        }
      if (h >= 0) {
        reply.assign(reinterpret_cast<const char*>(buf) + h + 1, m - static_cast<std::size_t>(h) - 1);
        m = m - static_cast<std::size_t>(h) - 1;
      } else {
        reply.assign(reinterpret_cast<const char*>(buf), m);
      }
      ReadOutcome second;
      bool secondDone = false;
      if (m < k && first.count >= 1) {
        second = ReadExactly(ch, k - m);
        secondDone = true;
      }
      hardFailure = first.hardFailure || second.hardFailure || (serial && !(ch.SerialPort && ch.SerialPort->IsOpen()));
      if (secondDone) {
        std::ptrdiff_t j = -1;
        for (std::size_t i = 0; i < second.count; ++i)
          if (IsMeaningful(buf[i])) j = static_cast<std::ptrdiff_t>(i);
        if (j >= 0) {
          reply.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(j) + 1);
          m += static_cast<std::size_t>(j) + 1;
        }
      }
      complete = (m == k);
    }
  } catch (...) {
    complete = false;
    hardFailure = true;
  }

  bool valid = false;
  if (complete) {
    if (k == 1) valid = reply == "0" || reply == "1";
    else valid = reply.size() == k && reply.find('#') == k - 1;
  }
  const double elapsedMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ch.ReplyTimerStart).count();

  if (!valid) {
    ch.ReceiveErrors++;
    ch.ResyncPending = true;
    WriteLog("ERROR: Received invalid response:");
    ch.ConsecutiveErrors++;
    WriteLog(EscapeForLog(reply));
    if (hardFailure) ReportCommunicationLoss(device, ch, "ERROR: Communication lost. Device disconnected.");
    reply.assign(k, ' ');
  } else {
    ch.ConsecutiveErrors = 0;
    ch.LossStartMs = 0;
    WriteLog(EscapeForLog(reply));
    const int index = ch.LatencyIndex.load();
    ch.LatencyRing[static_cast<std::size_t>(index)] = elapsedMs;
    ch.LatencyIndex = (index + 1) % 10;
    if (ch.LatencySamples.load() < 10) ch.LatencySamples++;
  }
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
