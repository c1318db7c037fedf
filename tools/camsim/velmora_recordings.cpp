/*
 * Answers a camera's date and storage requests from what the setters have stored: a clock offset
 * or fixed date reply, a list text, and downloads by name. AnswerStorage chooses between list and
 * download by the action in the query. A download's header goes out as the reply's start, and
 * SendBody then streams the body in pieces. The mutex covers the stored settings only; a running
 * download works on its own copy, so changing the settings doesn't disturb it.
 */
#include "camsim/velmora_recordings.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "camsim/velmora_cgi.h"

namespace camsim {

namespace {

// A stalled download holds its connection no longer than this.
constexpr int kStallHoldMs = 30000;

// The -1 for other characters is what lets PercentDecode tell an escape from a plain percent sign.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Sends the body of a download on its connection, as the download says.
void SendBody(const RecordingDownload& d, ReplyStream& out) {
  uint64_t sent = 0;
  std::string piece;
  for (bool first = true;; first = false) {
    // The delay falls between pieces; the first one goes out at once.
    if (!first && d.pieceDelayMs > 0 && !out.Wait(d.pieceDelayMs)) return;
    size_t max = d.pieceBytes;
    if (d.stallAfter >= 0) {
      // Taking the smaller value keeps the unsigned subtraction from wrapping. With stallAfter
      // 1000 and pieces of 400 the body goes out as 400, 400 and 200 bytes, then stalls.
      const uint64_t left =
          static_cast<uint64_t>(d.stallAfter) - std::min<uint64_t>(sent, d.stallAfter);
      max = static_cast<size_t>(std::min<uint64_t>(max, left));
    }
    piece.clear();
    bool more = false;
    if (max > 0) {
      if (d.produce) {
        // A producer gets the offset and the most bytes it may give, and returns whether more will
        // follow. An empty piece ends the body whatever it returns.
        more = d.produce(sent, max, &piece);
      } else if (sent < d.body.size()) {
        piece.assign(d.body, static_cast<size_t>(sent), max);
        more = sent + piece.size() < d.body.size();
      }
    }
    if (!piece.empty() && !out.Write(piece)) return;
    sent += piece.size();
    // This comes before the check for the end, so a body that ends exactly at stallAfter still
    // holds the connection. A shorter body ends normally, and stallAfter 0 stalls before any byte.
    if (d.stallAfter >= 0 && sent >= static_cast<uint64_t>(d.stallAfter)) {
      // Nothing more comes; the connection stays until the client gives up.
      for (int held = 0; held < kStallHoldMs && out.Wait(100); held += 100) {
      }
      return;
    }
    if (!more || piece.empty()) return;
  }
}

}  // namespace

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must be present and valid, otherwise the percent sign is copied as it stands:
    // "%20" becomes 2 * 16 + 0 = 32, a space, while a final "%2" stays unchanged.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::shared_ptr<VelmoraRecordings> VelmoraRecordings::Install(Camera& camera) {
  std::shared_ptr<VelmoraRecordings> self(new VelmoraRecordings());
  std::weak_ptr<VelmoraRecordings> weak = self;
  camera.SetHandler(kDatePath, [weak](const Request&) {
    auto s = weak.lock();
    return s ? s->AnswerDate() : Reply::Http(503, "");
  });
  camera.SetHandler(kStoragePath, [weak](const Request& r) {
    auto s = weak.lock();
    return s ? s->AnswerStorage(r) : Reply::Http(503, "");
  });
  return self;
}

void VelmoraRecordings::SetClockOffsetSeconds(int64_t seconds) {
  std::lock_guard<std::mutex> lock(mu_);
  clockOffset_ = seconds;
}

void VelmoraRecordings::SetDateReply(const Reply& reply) {
  std::lock_guard<std::mutex> lock(mu_);
  dateReply_ = reply;
}

void VelmoraRecordings::SetRecordings(const std::vector<StoredRecording>& recordings) {
  std::string body;
  for (const StoredRecording& r : recordings) body += ListLine(r);
  // The text is built first and stored through SetListBody, which takes the lock; holding it here
  // as well would deadlock.
  SetListBody(body);
}

void VelmoraRecordings::SetListBody(const std::string& body) {
  std::lock_guard<std::mutex> lock(mu_);
  listBody_ = body;
}

void VelmoraRecordings::SetListFails(bool fails) {
  std::lock_guard<std::mutex> lock(mu_);
  listFails_ = fails;
}

void VelmoraRecordings::SetDownload(const std::string& name, RecordingDownload download) {
  std::lock_guard<std::mutex> lock(mu_);
  downloads_[name] = std::move(download);
}

std::vector<std::string> VelmoraRecordings::DownloadTargets() const {
  std::lock_guard<std::mutex> lock(mu_);
  return downloadTargets_;
}

std::string VelmoraRecordings::ListLine(const StoredRecording& r) {
  return r.name + "\t\t" + r.start + "\t\t" + r.end + "\n";
}

std::string VelmoraRecordings::PaddedHeader(size_t totalBytes, const std::string& lineEnd) {
  const std::string head = "HTTP/1.0 200 OK" + lineEnd + "Content-Type: video/avi" + lineEnd;
  const std::string padName = "X-Pad: ";
  const size_t fixed = head.size() + padName.size() + 2 * lineEnd.size();
  // With "\r\n" the fixed part is 42 + 7 + 4 = 53 bytes, so a total of 1000 needs 947 padding
  // characters. A total below 53 can't be met and gives the 53-byte header with empty padding.
  const size_t pad = totalBytes > fixed ? totalBytes - fixed : 0;
  return head + padName + std::string(pad, 'p') + lineEnd + lineEnd;
}

namespace {

// The time is split up in UTC with gmtime_r, which writes to the caller's tm, so handlers on
// different threads don't share a buffer.
std::string UtcText(int64_t unixSeconds, const char* format) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

}  // namespace

std::string VelmoraRecordings::HttpDate(int64_t unixSeconds) {
  return UtcText(unixSeconds, "%a, %d %b %Y %H:%M:%S GMT");
}

std::string VelmoraRecordings::ListDateTime(int64_t unixSeconds) {
  return UtcText(unixSeconds, "%Y-%m-%d %H:%M:%S");
}

Reply VelmoraRecordings::AnswerDate() const {
  std::lock_guard<std::mutex> lock(mu_);
  // A scripted reply wins as long as it has pieces; setting one without pieces brings the clock
  // back.
  if (!dateReply_.pieces.empty()) return dateReply_;
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  return Reply::Http(200, "",
                     {{"Date", HttpDate(now + clockOffset_)}, {"Content-Type", "text/plain"}});
}

Reply VelmoraRecordings::AnswerStorage(const Request& request) {
  const std::string action = QueryValue(request.target, "action");
  if (action == "list") {
    std::lock_guard<std::mutex> lock(mu_);
    if (listFails_) return Reply::ResetConnection();
    return Reply::Http(200, listBody_, {{"Content-Type", "text/plain"}});
  }
  if (action == "download") {
    {
      // The target is logged as received, still encoded, even if no such download exists. The
      // inner block releases the mutex before AnswerDownload locks it again, which would otherwise
      // deadlock.
      std::lock_guard<std::mutex> lock(mu_);
      downloadTargets_.push_back(request.target);
    }
    return AnswerDownload(PercentDecode(QueryValue(request.target, "filename")));
  }
  return Reply::Http(400, "Bad request\n", {{"Content-Type", "text/plain"}});
}

Reply VelmoraRecordings::AnswerDownload(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto found = downloads_.find(name);
  if (found == downloads_.end()) {
    return Reply::Http(404,
                       "<html><head><title>404 File Not Found</title></head><body><h1>404 File "
                       "Not Found</h1><p>The recording asked for is not on the storage of this "
                       "camera.</p></body></html>",
                       {{"Content-Type", "text/html"}});
  }
  // The stream function shares ownership of this copy, so the body stays valid after the lock is
  // gone, even if SetDownload replaces the entry midway.
  auto download = std::make_shared<const RecordingDownload>(found->second);
  Reply reply = Reply::Raw(download->header);
  reply.stream = [download](ReplyStream& out) { SendBody(*download, out); };
  return reply;
}

}  // namespace camsim
