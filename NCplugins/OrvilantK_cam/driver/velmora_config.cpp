// The camera's configuration: its hash (what change detection compares), the
// backup into the host's buffer and the restore upload.
#include <curl/curl.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "cgi_request.h"
#include "config_replies.h"
#include "curl_camera_request.h"
#include "curl_common.h"
#include "http/http_client.h"
#include "http/http_url.h"
#include "http/socket_io.h"
#include "velmora_camera.h"

namespace {

constexpr const char kConfigHashUrl[] = "http://<IP><PORT>/cgi-bin/admin/backuphash.cgi?action=get";
constexpr const char kBackupPath[] = "/cgi-bin/admin/backup.cgi?ConfHash=";
constexpr const char kRestorePath[] = "/cgi-bin/admin/merge-restore.cgi";
constexpr int kHashReplyCapacity = 1024;
constexpr int kReplyTimeoutMs = 2000;

// The restore form: one file part holding the host's bytes.
constexpr const char kRestorePartName[] = "filename";
constexpr const char kRestoreFileName[] = "config_file.bin";
constexpr const char kRestoreFileType[] = "application/octet-stream";
constexpr long kRestoreTimeoutS = 45;
// What the camera says in a 2xx reply when it rejects the file.
constexpr const char kRestoreRejected[] = "Invalid File";
// A restore whose HTTP status was not 2xx (outside the NC_Result codes).
constexpr int32_t kRestoreNotAccepted = 401;

// The hash as a query value: every byte but letters, digits and "-._~"
// percent-encoded, so that no text of the camera's (or the host's) can end
// the value or add to the query.  False when it could not fit a URL anyway.
bool EscapeQueryValue(const std::string& text, std::string* out) {
  if (text.size() > nc::http::kMaxUrlLength) return false;
  char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
  if (escaped == nullptr) return false;
  out->assign(escaped);
  curl_free(escaped);
  return true;
}

// The host's capacity as the HTTP client takes it: 0 keeps its meaning (the
// client's default room), and a capacity beyond the client's int is
// as much room as the client can count.
int ReplyCapacity(uint32_t capacity) {
  return capacity > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(capacity);
}

// What one restore transfer owns; released in the order libcurl asks for.
struct RestoreTransfer {
  CurlEasy curl;
  curl_mime* form = nullptr;
  curl_slist* headers = nullptr;
  ~RestoreTransfer() {
    curl_mime_free(form);
    curl_slist_free_all(headers);
  }
};

bool BuildRestoreForm(RestoreTransfer* t, const uint8_t* data, uint32_t length) {
  t->form = curl_mime_init(t->curl.get());
  if (t->form == nullptr) return false;
  curl_mimepart* part = curl_mime_addpart(t->form);
  static const char kNoBytes[] = "";
  return part != nullptr && curl_mime_name(part, kRestorePartName) == CURLE_OK &&
         curl_mime_filename(part, kRestoreFileName) == CURLE_OK &&
         curl_mime_type(part, kRestoreFileType) == CURLE_OK &&
         curl_mime_data(part, length != 0 ? reinterpret_cast<const char*>(data) : kNoBytes,
                        length) == CURLE_OK;
}

bool AppendHeader(curl_slist** list, const char* line) {
  curl_slist* grown = curl_slist_append(*list, line);
  if (grown == nullptr) return false;
  *list = grown;
  return true;
}

}  // namespace

bool CVelmoraCamera::GetConfigHash(std::string& hash) {
  velmora::CgiReply reply;
  if (!velmora::CgiGet(CgiUrl(kConfigHashUrl), m_user, m_password, kHashReplyCapacity, 0,
                       kReplyTimeoutMs, &reply))
    return false;
  return velmora::ConfigHashFromReply(reply.Bytes(), static_cast<std::size_t>(reply.headerLength),
                                      &hash);
}

int32_t CVelmoraCamera::GetConfiguration(uint8_t* buffer, uint32_t capacity, uint32_t* lengthOut,
                                         const char* hashIn, char* hashOut,
                                         uint32_t hashCapacity) {
  if (buffer == nullptr) return NC_INVALID_DATA;
  try {
    std::string hash;
    if (hashIn != nullptr) {
      hash = hashIn;
    } else if (!GetConfigHash(hash) || hash.empty()) {
      return NC_COMMUNICATION_ERROR;
    }
    std::string query;
    if (!EscapeQueryValue(hash, &query)) return NC_COMMUNICATION_ERROR;
    const std::string url = CameraUrl(kBackupPath) + query;

    char* reply = reinterpret_cast<char*>(buffer);
    int received = ReplyCapacity(capacity);
    int headerLength = 0;
    int socket = -1;
    const int ok = HttpRequest(url.c_str(), m_user, m_password, reply, &received, &headerLength,
                               &socket, HTTP_CLOSE, 0, kReplyTimeoutMs, nullptr);
    if (socket != -1) nc::http::CloseSocket(&socket);
    if (ok == 0 || received < 0) return NC_COMMUNICATION_ERROR;
    // The client answers with the byte count when the camera closed the
    // connection, and 1 when the read ended otherwise (a one-byte reply is
    // no backup either way).
    const bool endedByClose = received > 1 && ok == received;
    velmora::BackupBody body;
    if (!velmora::FindBackupBody(std::string_view(reply, static_cast<std::size_t>(received)),
                                 endedByClose, &body))
      return NC_INVALID_DATA;

    std::memmove(buffer, buffer + body.offset, body.length);
    if (lengthOut != nullptr) *lengthOut = static_cast<uint32_t>(body.length);
    if (hashOut != nullptr && hash.size() < hashCapacity)
      std::memcpy(hashOut, hash.c_str(), hash.size() + 1);
    return NC_SUCCESSFUL;
  } catch (const std::exception&) {
    return NC_INTERNAL_ERROR;
  }
}

int32_t CVelmoraCamera::SendConfiguration(const uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr) return NC_INVALID_DATA;
  try {
    RestoreTransfer t;
    // Aimed at the camera alone (http only, no redirect, no proxy, a bounded
    // connect, the camera's interrupt).
    t.curl = NewCameraRequest(CameraUrl(kRestorePath), m_user, m_password);
    if (!t.curl) return NC_INTERNAL_ERROR;
    if (!BuildRestoreForm(&t, buffer, length) ||
        !AppendHeader(&t.headers, "Accept: text/html, application/xhtml+xml, */*") ||
        !AppendHeader(&t.headers, "Expect:"))
      return NC_INTERNAL_ERROR;

    std::string replyBody;
    CURL* c = t.curl.get();
    const bool configured =
        curl_easy_setopt(c, CURLOPT_COOKIEFILE, "") == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlWriteToString) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &replyBody) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, t.headers) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_MIMEPOST, t.form) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_TIMEOUT, kRestoreTimeoutS) == CURLE_OK;
    if (!configured) return NC_INTERNAL_ERROR;

    if (curl_easy_perform(c) != CURLE_OK) return NC_INVALID_DATA;
    long status = 0;
    if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return NC_INVALID_DATA;
    if (status < 200 || status > 299) return kRestoreNotAccepted;
    return replyBody.find(kRestoreRejected) != std::string::npos ? NC_INVALID_DATA
                                                                  : NC_SUCCESSFUL;
  } catch (const std::exception&) {
    return NC_INTERNAL_ERROR;
  }
}
