/*
 * Serves a simulated camera's configuration backup and restore. A backup is handed out only to a
 * request that names the current hash, which lives in the shared VelmoraCgi; a restore is parsed,
 * recorded and then answered from a script or by judging the form. An accepted restore replaces
 * the configuration and gives the VelmoraCgi a new hash, so the next backup request has to ask for
 * that one. mu_ guards this object's own state, and the hash has its own lock.
 */
#include "camsim/velmora_config_cgi.h"

#include <cctype>
#include <utility>

#include "camsim/sim_codec.h"

namespace camsim {
namespace {

Reply PlainText(int status, const std::string& body) {
  return Reply::Http(status, body, {{"Content-Type", "text/plain"}});
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // tolower is undefined for negative values, which a plain char may hold, hence the cast. 'B'
  // becomes 'b' and gives 11.
  const int lower = std::tolower(static_cast<unsigned char>(c));
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

}  // namespace

// Built by hand on Raw because Reply::Http always writes its own Content-Length, while here the
// header's name can vary or be left out.
Reply BackupReply(const std::string& configuration, const std::string& lengthHeader) {
  std::string text = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n";
  if (!lengthHeader.empty())
    text += lengthHeader + ": " + std::to_string(configuration.size()) + "\r\n";
  text += "\r\n" + configuration;
  return Reply::Raw(std::move(text));
}

std::string PercentDecoded(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    // Both digits must lie inside the string, so "%4" at the end counts as broken. "%4a" gives hi
    // 4 and lo 10, which is 74, or 'J'. A '+' is kept as it is.
    const int hi = i + 2 < value.size() ? HexDigit(value[i + 1]) : -1;
    const int lo = hi >= 0 ? HexDigit(value[i + 2]) : -1;
    if (lo < 0) return "";
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::shared_ptr<VelmoraConfigCgi> VelmoraConfigCgi::Install(Camera& camera,
                                                            std::shared_ptr<VelmoraCgi> hash,
                                                            std::string configuration) {
  std::shared_ptr<VelmoraConfigCgi> cgi(
      new VelmoraConfigCgi(std::move(hash), std::move(configuration)));
  camera.SetHandler(kBackupPath, [cgi](const Request& r) { return cgi->AnswerBackup(r); });
  camera.SetHandler(kRestorePath, [cgi](const Request& r) { return cgi->AnswerRestore(r); });
  return cgi;
}

// Leaves the hash alone; a caller who wants that to change too calls SetConfigHash on the
// VelmoraCgi.
void VelmoraConfigCgi::SetConfiguration(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  configuration_ = bytes;
}

std::string VelmoraConfigCgi::Configuration() const {
  std::lock_guard<std::mutex> lock(mu_);
  return configuration_;
}

// Replaces whatever is left of an earlier script; an empty list brings back the judging of the
// form.
void VelmoraConfigCgi::SetRestoreReplies(std::vector<Reply> replies) {
  std::lock_guard<std::mutex> lock(mu_);
  restoreReplies_.assign(replies.begin(), replies.end());
}

std::vector<RestoreUpload> VelmoraConfigCgi::Uploads() const {
  std::lock_guard<std::mutex> lock(mu_);
  return uploads_;
}

Reply VelmoraConfigCgi::AnswerBackup(const Request& request) const {
  const std::string asked = PercentDecoded(QueryValue(request.target, "ConfHash"));
  // PercentDecoded gives "" for a missing or broken value, and the empty test turns that down even
  // if the camera's hash were empty too.
  if (request.method != "GET" || asked.empty() || asked != hash_->ConfigHash())
    return PlainText(400, "Bad request\n");
  return BackupReply(Configuration());
}

Reply VelmoraConfigCgi::AnswerRestore(const Request& request) {
  RestoreUpload upload;
  upload.contentType = request.Header("Content-Type");
  // A request other than POST is not parsed at all, so its parts and problem stay empty.
  upload.wellFormed = request.method == "POST" &&
                      ParseMultipartForm(upload.contentType, request.body, &upload.parts,
                                         &upload.problem);
  std::lock_guard<std::mutex> lock(mu_);
  // Recorded before any answer is chosen, so Uploads() also shows the refused and the scripted
  // ones.
  uploads_.push_back(upload);
  if (!restoreReplies_.empty()) {
    Reply r = restoreReplies_.front();
    // The last reply stays in the queue: a script of A, B answers A, B, B and so on.
    if (restoreReplies_.size() > 1) restoreReplies_.pop_front();
    return r;
  }
  // Exactly one part is accepted; a form with an extra field is answered as an invalid file.
  const bool usable = upload.wellFormed && upload.parts.size() == 1 &&
                      upload.parts[0].name == "filename" && upload.parts[0].hasFileName;
  if (!usable) return PlainText(200, std::string(kInvalidFileText) + "\n");
  // The merged configuration is a new one, with a hash of its own.
  configuration_ = upload.parts[0].bytes;
  // The restore count goes into the digest, so restoring the same bytes twice still changes the
  // hash. The first 12 of the 32 digits are kept. SetConfigHash locks the other object while mu_
  // is held, so VelmoraCgi must not call back into this class under its own lock.
  hash_->SetConfigHash(Md5HexOf(configuration_ + std::to_string(++restores_)).substr(0, 12));
  return PlainText(200, "OK\n");
}

}  // namespace camsim
