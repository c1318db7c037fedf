// The firmware CGIs of a simulated KV7 or RX9 camera: the preparation, the
// upload and the restart.  The upload's multipart body is read as it
// arrives, never kept whole: its head and tail are checked byte for byte
// against the driver's fixed texts, written down here once more from the
// camera's side, and the image between them is hashed.  Replies are
// scripted: the preparation and restart through the camera's tables, the
// upload's after its body (or after the camera stopped reading it).
#pragma once

#include "camsim/sim_camera.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace camsim {

struct FirmwareUpload {
  Request request;          // the request header as received
  uint64_t announced = 0;   // its Content-Length
  uint64_t received = 0;    // body bytes read so far
  std::string head;         // the body's first bytes, up to the head's size
  std::string tail;         // its last bytes, up to the tail's size, once complete
  uint64_t imageBytes = 0;  // bytes between head and tail, once complete
  std::string imageMd5;     // their MD5, once complete
  bool complete = false;    // the whole announced body was read
  bool ended = false;       // the camera has answered (or given up on) the upload

  bool HeadMatches() const;
  bool TailMatches() const;
};

class VelmoraFirmwareCgi {
 public:
  static constexpr const char* kBeforeUpgradePath = "/cgi-bin/admin/beforeupgrade.cgi";
  static constexpr const char* kUploadPath = "/cgi-bin/admin/firmwareupgrade.cgi";
  static constexpr const char* kUploadTarget =
      "/cgi-bin/admin/firmwareupgrade.cgi?filename=uImage_userland_all.upg";
  static constexpr const char* kRestartPath = "/cgi-bin/admin/restart.cgi";
  // The multipart texts the camera expects around the image.
  static const std::string& Head();
  static const std::string& Tail();

  // Installs the three CGIs on camera, each answering 200 "OK" until a test
  // says otherwise; keep the object until the camera stops.
  static std::shared_ptr<VelmoraFirmwareCgi> Install(Camera& camera);

  // The preparation's reply, for every later preparation.
  void SetBeforeUpgradeReply(const Reply& reply);
  // The replies of the next uploads, one each, the last one repeating.
  void SetUploadReplies(std::vector<Reply> replies);
  // The camera reads no more than bytes of each later upload's body, then
  // stays silent (reads nothing, answers nothing) until it stops.  -1: all.
  void SetReadLimit(long bytes);

  std::vector<FirmwareUpload> Uploads() const;
  // Waits until the upload number index (0-based) satisfies pred.
  bool WaitForUpload(size_t index, const std::function<bool(const FirmwareUpload&)>& pred,
                     int timeoutMs) const;
  // Authorized requests for the restart CGI so far.
  size_t RestartCount() const;

 private:
  explicit VelmoraFirmwareCgi(Camera& camera) : camera_(camera) {}
  Reply AnswerUpload(const Request& request, BodyReader& body);
  // Folds one piece of body, which starts at offset, into the record.
  void TakeBody(size_t index, const char* data, size_t size, uint64_t offset, class Md5Stream* md5);

  Camera& camera_;
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::deque<Reply> uploadReplies_;
  long readLimit_ = -1;
  std::vector<FirmwareUpload> uploads_;
};

}  // namespace camsim
