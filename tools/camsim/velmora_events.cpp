/*
 * Plays a scripted event stream to the client and answers the relay output requests. Write and
 * Close append items to one queue; Stream, run for an accepted event request, takes them off in
 * order, sends them and counts them in sent_. The script belongs to the object and not to a
 * connection, so items queued while no stream is open wait for the next one. One mutex guards all
 * the state, and changed_ wakes both the sender and callers of WaitSent.
 */
#include "camsim/velmora_events.h"

#include <chrono>
#include <cstdio>

#include "camsim/velmora_cgi.h"

namespace camsim {

namespace {
// How often an idle stream looks whether the client has gone.
constexpr int kIdleLookMs = 20;
constexpr int kMaxRelays = 64;
}  // namespace

std::string MotionRecordText(int area, bool enabled, int level, bool triggered) {
  std::string text = "Motion";
  if (area != 0) text += std::to_string(area);
  text += ":Enabled=" + std::string(enabled ? "1" : "0") + ";Level=" + std::to_string(level) +
          ";Threshold=20;Triggered=" + (triggered ? "1" : "0") + ";\r\n";
  return text;
}

std::string InputStatusText(unsigned mask) {
  char hex[3];
  // Masking to eight bits keeps the text at two digits, which with the terminator fills hex
  // exactly. Mask 5 gives "05" and so the status "00000000000500".
  std::snprintf(hex, sizeof hex, "%02X", mask & 0xFFu);
  return std::string("IO:Status=0000000000") + hex + "00;\r\n";
}

std::string TamperRecordText(bool enabled, bool triggered) {
  return std::string("T0:Enabled=") + (enabled ? "1" : "0") + ";Triggered=" + (triggered ? "1" : "0") +
         ";\r\n";
}

const std::string& VelmoraEvents::StreamHeader() {
  static const std::string header =
      "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nCache-Control: no-cache\r\n\r\n";
  return header;
}

std::shared_ptr<VelmoraEvents> VelmoraEvents::Install(Camera& camera) {
  std::shared_ptr<VelmoraEvents> events(new VelmoraEvents());
  std::weak_ptr<VelmoraEvents> weak = events;
  camera.SetHandler(kEventPath, [weak](const Request&) {
    const auto self = weak.lock();
    if (!self) return Reply::Http(500, "");
    Reply r = self->AnswerEvents();
    // AnswerEvents sets an empty stream function only to mark an accepted request. Here it is
    // replaced by one that holds a shared pointer, so the object outlives the stream; a reply
    // without a stream passes through as it is.
    if (r.stream) r.stream = [self](ReplyStream& stream) { self->Stream(stream); };
    return r;
  });
  camera.SetHandler(kOutputPath, [weak](const Request& r) {
    const auto self = weak.lock();
    return self ? self->AnswerOutput(r) : Reply::Http(500, "");
  });
  return events;
}

void VelmoraEvents::Write(const std::string& bytes, int delayMs) {
  std::lock_guard<std::mutex> lock(mu_);
  script_.push_back({bytes, delayMs, false});
  changed_.notify_all();
}

void VelmoraEvents::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  script_.push_back({"", 0, true});
  changed_.notify_all();
}

void VelmoraEvents::SetGreeting(const std::string& records) {
  std::lock_guard<std::mutex> lock(mu_);
  greeting_ = records;
}

void VelmoraEvents::RefuseNext(int n) {
  std::lock_guard<std::mutex> lock(mu_);
  refuse_ = n;
}

bool VelmoraEvents::WaitSent(std::size_t n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  // The count runs from the object's creation, not from this call, so n must include earlier
  // writes. The result is false on timeout.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return sent_ >= n; });
}

std::size_t VelmoraEvents::sent() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sent_;
}

std::size_t VelmoraEvents::streamRequests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return streamRequests_;
}

std::size_t VelmoraEvents::streamsOpened() const {
  std::lock_guard<std::mutex> lock(mu_);
  return streamsOpened_;
}

std::vector<std::string> VelmoraEvents::OutputActions() const {
  std::lock_guard<std::mutex> lock(mu_);
  return outputActions_;
}

int VelmoraEvents::OutputState(int index) const {
  std::lock_guard<std::mutex> lock(mu_);
  return index >= 0 && static_cast<std::size_t>(index) < outputStates_.size() ? outputStates_[index]
                                                                               : -1;
}

Reply VelmoraEvents::AnswerEvents() {
  std::lock_guard<std::mutex> lock(mu_);
  ++streamRequests_;
  if (refuse_ > 0) {
    --refuse_;
    Reply busy = Reply::Http(503, "Too many event streams\r\n");
    // Only the status line, up to the first line break, is exchanged; the rest of the reply stays
    // as Http built it.
    busy.pieces[0].bytes.replace(0, busy.pieces[0].bytes.find("\r\n"),
                                 "HTTP/1.0 503 Service Unavailable");
    return busy;
  }
  // Refused requests have returned by now, so they count in streamRequests_ but not here.
  ++streamsOpened_;
  Reply r = Reply::Raw(StreamHeader() + greeting_);
  r.stream = [](ReplyStream&) {};  // the handler binds it to this object
  return r;
}

void VelmoraEvents::Stream(ReplyStream& stream) {
  for (;;) {
    Item item;
    bool have = false;
    {
      std::unique_lock<std::mutex> lock(mu_);
      changed_.wait_for(lock, std::chrono::milliseconds(kIdleLookMs), [&] { return !script_.empty(); });
      if (!script_.empty()) {
        // The item leaves the queue under the lock but is delayed and sent without it, so a test
        // can go on scripting and reading counters meanwhile.
        item = script_.front();
        script_.pop_front();
        have = true;
      }
    }
    if (!have) {
      // With nothing to send, a zero wait checks the connection, so an idle stream ends when the
      // client leaves.
      if (!stream.Wait(0)) return;
      continue;
    }
    const bool ok = (item.delayMs <= 0 || stream.Wait(item.delayMs)) &&
                    (item.close || stream.Write(item.bytes));
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Only a finished item counts as sent. A failed one returns to the front with its full
      // delay, which keeps the script's order for the next connection.
      if (ok) {
        ++sent_;
      } else {
        // The connection went before the write: it waits for the next one.
        script_.push_front(item);
      }
      changed_.notify_all();
    }
    if (!ok || item.close) return;
  }
}

Reply VelmoraEvents::AnswerOutput(const Request& request) {
  const std::string action = QueryValue(request.target, "action");
  const std::size_t colon = action.find(':');
  int index = -1;
  // The relay number may have one or two characters before the colon and counts from 1: "12:/"
  // gives index 11. Text that isn't a number makes stoi throw and ends as -1.
  if (colon != std::string::npos && colon > 0 && colon <= 2) {
    try {
      index = std::stoi(action.substr(0, colon)) - 1;
    } catch (...) {
      index = -1;
    }
  }
  const std::string status = colon == std::string::npos ? "" : action.substr(colon + 1);
  std::lock_guard<std::mutex> lock(mu_);
  // The action is logged before it is checked, so requests answered with 400 appear in
  // OutputActions too.
  outputActions_.push_back(action);
  if (index < 0 || index >= kMaxRelays || (status != "/" && status != "\\"))
    return Reply::Http(400, "Bad request\r\n");
  // Relays skipped over are filled with -1: "3:/" as the first request leaves -1, -1, 1.
  if (outputStates_.size() <= static_cast<std::size_t>(index)) outputStates_.resize(index + 1, -1);
  outputStates_[index] = status == "/" ? 1 : 0;
  return Reply::Http(200, "OK\r\n");
}

}  // namespace camsim
