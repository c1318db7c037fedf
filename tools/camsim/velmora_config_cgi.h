// The configuration CGIs of a simulated KV7 or RX9 camera beside its
// configuration hash (VelmoraCgi): the backup, which hands out the
// configuration bytes for the current hash, and the restore, which takes the
// uploaded multipart form apart, records it and answers as scripted.  A
// restore that the camera takes replaces its configuration and its hash.
#pragma once

#include "camsim/multipart_form.h"
#include "camsim/sim_camera.h"
#include "camsim/velmora_cgi.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace camsim {

// One restore request as the camera received it.
struct RestoreUpload {
  std::string contentType;  // the request's Content-Type header
  bool wellFormed = false;  // the body is a complete multipart form
  std::string problem;      // why not, when it is not
  std::vector<FormPart> parts;
};

// A backup reply as the camera sends it: 200, the configuration's bytes and
// their count in a header of that name, written as given; with an empty name
// no length is sent and the camera's closing the connection ends the body.
Reply BackupReply(const std::string& configuration,
                  const std::string& lengthHeader = "Content-Length");

class VelmoraConfigCgi {
 public:
  static constexpr const char* kBackupPath = "/cgi-bin/admin/backup.cgi";
  static constexpr const char* kRestorePath = "/cgi-bin/admin/merge-restore.cgi";
  // What the camera answers in a 2xx reply to a file it cannot use.
  static constexpr const char* kInvalidFileText = "Invalid File";

  // Answers both CGIs on camera, with hash as the camera's hash state; the
  // returned object must outlive the camera's use of it.
  static std::shared_ptr<VelmoraConfigCgi> Install(Camera& camera, std::shared_ptr<VelmoraCgi> hash,
                                                   std::string configuration);

  void SetConfiguration(const std::string& bytes);
  std::string Configuration() const;
  // Replies for the next restores, in order, the last one repeating (the
  // upload is recorded either way and never taken).  Without any, a form
  // whose part "filename" holds a file is taken and answered 200 "OK", and
  // anything else is answered 200 with kInvalidFileText.
  void SetRestoreReplies(std::vector<Reply> replies);
  std::vector<RestoreUpload> Uploads() const;

 private:
  explicit VelmoraConfigCgi(std::shared_ptr<VelmoraCgi> hash, std::string configuration)
      : hash_(std::move(hash)), configuration_(std::move(configuration)) {}
  Reply AnswerBackup(const Request& request) const;
  Reply AnswerRestore(const Request& request);

  std::shared_ptr<VelmoraCgi> hash_;
  mutable std::mutex mu_;
  std::string configuration_;
  std::deque<Reply> restoreReplies_;
  std::vector<RestoreUpload> uploads_;
  int restores_ = 0;
};

// A query value with its %XX escapes decoded ("" for a broken escape).
std::string PercentDecoded(const std::string& value);

}  // namespace camsim
