/*
 * Receives a firmware upload piece by piece and keeps a record of it that tests can watch while it
 * grows. AnswerUpload opens the record and picks the reply, then passes each piece it reads to
 * TakeBody, which sorts the bytes into head, image and tail by their offset. The hash stays local
 * to the upload until the whole body is in. The records, the scripted replies and the read limit
 * share one mutex, which is released during reads and pauses so that waiting tests can look in.
 */
#include "camsim/velmora_firmware_cgi.h"

#include <algorithm>
#include <utility>

#include "camsim/sim_codec.h"

namespace camsim {

namespace {

// How long a silent camera keeps an upload's connection without reading.
constexpr int kSilenceMs = 60000;
constexpr int kBodyWaitMs = 30000;
constexpr size_t kReadPiece = 65536;

Reply Ok() { return Reply::Http(200, "OK\r\n", {{"Content-Type", "text/plain"}}); }

}  // namespace

const std::string& VelmoraFirmwareCgi::Head() {
  // Head and Tail must carry the same boundary text. The tail starts with the line break that ends
  // the image part, and its two extra dashes close the multipart body.
  static const std::string head =
      std::string(26, '-') + "5c7023f32c31289b\r\n"
      "Content-Disposition: form-data; name=\"uImage_userland_all\"; "
      "filename=\"uImage_userland_all\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n";
  return head;
}

const std::string& VelmoraFirmwareCgi::Tail() {
  static const std::string tail = "\r\n" + std::string(26, '-') + "5c7023f32c31289b--\r\n";
  return tail;
}

bool FirmwareUpload::HeadMatches() const { return head == VelmoraFirmwareCgi::Head(); }
bool FirmwareUpload::TailMatches() const { return complete && tail == VelmoraFirmwareCgi::Tail(); }

std::shared_ptr<VelmoraFirmwareCgi> VelmoraFirmwareCgi::Install(Camera& camera) {
  std::shared_ptr<VelmoraFirmwareCgi> cgi(new VelmoraFirmwareCgi(camera));
  // The queue must never be empty, because AnswerUpload takes its front unchecked;
  // SetUploadReplies keeps the same rule.
  cgi->uploadReplies_.push_back(Ok());
  camera.SetPathReply(kBeforeUpgradePath, Ok());
  camera.SetPathReply(kRestartPath, Ok());
  VelmoraFirmwareCgi* self = cgi.get();
  camera.SetBodyHandler(kUploadPath, [self](const Request& request, BodyReader& body) {
    return self->AnswerUpload(request, body);
  });
  return cgi;
}

void VelmoraFirmwareCgi::SetBeforeUpgradeReply(const Reply& reply) {
  camera_.SetPathReply(kBeforeUpgradePath, reply);
}

void VelmoraFirmwareCgi::SetUploadReplies(std::vector<Reply> replies) {
  std::lock_guard<std::mutex> lock(mu_);
  uploadReplies_.assign(replies.begin(), replies.end());
  if (uploadReplies_.empty()) uploadReplies_.push_back(Ok());
}

void VelmoraFirmwareCgi::SetReadLimit(long bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  readLimit_ = bytes;
}

std::vector<FirmwareUpload> VelmoraFirmwareCgi::Uploads() const {
  std::lock_guard<std::mutex> lock(mu_);
  return uploads_;
}

bool VelmoraFirmwareCgi::WaitForUpload(size_t index,
                                       const std::function<bool(const FirmwareUpload&)>& pred,
                                       int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  // The predicate runs with mu_ held, so it must not call methods of this object that lock it,
  // such as Uploads.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return index < uploads_.size() && pred(uploads_[index]); });
}

size_t VelmoraFirmwareCgi::RestartCount() const {
  size_t n = 0;
  for (const Request& r : camera_.Requests()) n += r.authorized && r.Path() == kRestartPath;
  return n;
}

void VelmoraFirmwareCgi::TakeBody(size_t index, const char* data, size_t size, uint64_t offset,
                                  Md5Stream* md5) {
  std::lock_guard<std::mutex> lock(mu_);
  FirmwareUpload& up = uploads_[index];
  const uint64_t headEnd = Head().size();
  // The head is 178 bytes and the tail 48, so an announced length of 1226 puts the tail at 1178
  // and leaves 1000 image bytes. When the length is too short for both, the image is empty and
  // everything after the head counts as tail.
  const uint64_t tailStart =
      up.announced >= headEnd + Tail().size() ? up.announced - Tail().size() : headEnd;
  // A piece can cross a border: a first piece of 200 bytes gives 178 to the head and 22 to the
  // image.
  for (uint64_t at = offset; at < offset + size;) {
    const char* p = data + (at - offset);
    const uint64_t left = offset + size - at;
    if (at < headEnd) {
      const uint64_t n = std::min(left, headEnd - at);
      up.head.append(p, static_cast<size_t>(n));
      at += n;
    } else if (at < tailStart) {
      const uint64_t n = std::min(left, tailStart - at);
      md5->Add(p, static_cast<size_t>(n));
      up.imageBytes += n;
      at += n;
    } else {
      up.tail.append(p, static_cast<size_t>(left));
      at += left;
    }
  }
  up.received = offset + size;
  changed_.notify_all();
}

Reply VelmoraFirmwareCgi::AnswerUpload(const Request& request, BodyReader& body) {
  size_t index;
  long limit;
  Reply reply;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The upload is known by index, not by reference, since another upload can make the vector
    // move its elements while the lock is released.
    index = uploads_.size();
    uploads_.emplace_back();
    uploads_.back().request = request;
    const long length = RequestBodyLength(request);
    uploads_.back().announced = length > 0 ? static_cast<uint64_t>(length) : 0;
    limit = readLimit_;
    reply = uploadReplies_.front();
    if (uploadReplies_.size() > 1) uploadReplies_.pop_front();
    changed_.notify_all();
  }
  Md5Stream md5;
  std::vector<char> buf(kReadPiece);
  uint64_t offset = 0;
  bool whole = false;
  for (;;) {
    size_t room = buf.size();
    // A limit of 100000 leaves room for 34464 bytes after the first 65536. A negative limit sets
    // no cap.
    if (limit >= 0) room = static_cast<size_t>(std::min<uint64_t>(room, static_cast<uint64_t>(limit) - offset));
    // The limit is checked before the read that would report the end, so a body exactly as long as
    // the limit still counts as incomplete and silent.
    if (room == 0) break;
    const long n = body.Read(buf.data(), room, kBodyWaitMs);
    if (n == 0) whole = true;
    if (n <= 0) break;
    TakeBody(index, buf.data(), static_cast<size_t>(n), offset, &md5);
    offset += static_cast<uint64_t>(n);
  }
  const bool silent = !whole && limit >= 0 && offset >= static_cast<uint64_t>(limit);
  {
    std::lock_guard<std::mutex> lock(mu_);
    FirmwareUpload& up = uploads_[index];
    up.complete = whole;
    if (whole) up.imageMd5 = md5.Hex();
    if (silent) changed_.notify_all();
  }
  if (silent) {
    body.Pause(kSilenceMs);
    reply = Reply::ResetConnection();
  } else if (!whole) {
    // The client went away or stalled: nothing to answer.
    reply = Reply::ResetConnection();
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Set after the pause, so a test waiting for ended also waits through the silence.
    uploads_[index].ended = true;
    changed_.notify_all();
  }
  return reply;
}

}  // namespace camsim
