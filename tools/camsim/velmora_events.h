// The event CGI and the output CGI of a simulated KV7 or RX9 camera.  The
// event stream is a reply that never ends: after its header every write that
// a test scripts goes out as one send on the stream connection, so a test
// decides where the client's reads can split the records, when the stream
// falls silent, when it is closed, and when the camera answers "HTTP/1.0 503"
// instead.  The output CGI switches the simulated relays and remembers every
// request.
#pragma once

#include "camsim/sim_camera.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace camsim {

// Record texts as the camera writes them, each ending with ";\r\n".
// area 0 writes "Motion:", areas 1-3 "Motion1:" to "Motion3:".
std::string MotionRecordText(int area, bool enabled, int level, bool triggered);
// "IO:Status=" and 14 characters, the input mask at characters 10 and 11.
std::string InputStatusText(unsigned mask);
std::string TamperRecordText(bool enabled, bool triggered);

class VelmoraEvents {
 public:
  static constexpr const char* kEventPath = "/cgi-bin/admin/eventdata.cgi";
  static constexpr const char* kOutputPath = "/cgi-bin/io/output.cgi";
  // The header of the stream's reply, sent on its own before any record.
  static const std::string& StreamHeader();

  // Answers both CGIs on camera; keep the object until the camera stops.
  static std::shared_ptr<VelmoraEvents> Install(Camera& camera);

  // One write of the bytes on the stream connection that is open, or on the
  // next one; writes go out in the order given, after delayMs of silence.
  void Write(const std::string& bytes, int delayMs = 0);
  // Records sent with the header, in the same write, on every stream
  // connection: the state a camera reports as soon as the stream begins.
  void SetGreeting(const std::string& records);
  // Closes the stream connection once the writes before it have gone out.
  void Close();
  // The next n requests of the event stream get "HTTP/1.0 503 Service
  // Unavailable" and a closed connection.
  void RefuseNext(int n);
  // Waits until n scripted writes (closes included) have gone out.
  bool WaitSent(std::size_t n, int timeoutMs) const;
  std::size_t sent() const;
  // Requests of the stream and how many of them got the stream.
  std::size_t streamRequests() const;
  std::size_t streamsOpened() const;

  // The output requests' "action" values in order ("1:/", "3:\"), and the
  // state each relay was last switched to (-1: never switched).
  std::vector<std::string> OutputActions() const;
  int OutputState(int index) const;

 private:
  struct Item {
    std::string bytes;
    int delayMs = 0;
    bool close = false;
  };
  VelmoraEvents() = default;
  Reply AnswerEvents();
  Reply AnswerOutput(const Request& request);
  void Stream(ReplyStream& stream);

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::deque<Item> script_;
  std::string greeting_;
  std::size_t sent_ = 0;
  int refuse_ = 0;
  std::size_t streamRequests_ = 0;
  std::size_t streamsOpened_ = 0;
  std::vector<std::string> outputActions_;
  std::vector<int> outputStates_;
};

}  // namespace camsim
