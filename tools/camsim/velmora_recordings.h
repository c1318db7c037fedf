// The recordings a simulated KV7 or RX9 camera keeps on its storage: its
// clock (the "Date:" header of the date CGI), the list of recordings and
// the download of each file, all scripted by a test or the demo.  A
// download's body goes out piece by piece, optionally throttled or stalled,
// and may be produced while it is sent instead of held whole.
#pragma once

#include "camsim/sim_camera.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace camsim {

// One recording as the camera lists it: the name as it stands in the list
// (and, decoded, in the download's query) and its date-times
// ("2021-03-01 10:00:00").
struct StoredRecording {
  std::string name;
  std::string start;
  std::string end;
};

struct RecordingDownload {
  // The reply header, blank line included.
  std::string header = "HTTP/1.0 200 OK\r\nContent-Type: video/avi\r\n\r\n";
  // The file.
  std::string body;
  // Instead of body: appends the bytes from offset on (at most max) to out
  // and returns false once nothing follows.
  std::function<bool(uint64_t offset, size_t max, std::string* out)> produce;
  size_t pieceBytes = 65536;  // one send each
  int pieceDelayMs = 0;       // pause before each piece after the first
  // After this many body bytes nothing more is sent, while the connection
  // stays open until the client closes it (-1: the whole body).
  int64_t stallAfter = -1;
};

class VelmoraRecordings {
 public:
  static constexpr const char* kDatePath = "/cgi-bin/admin/date.cgi";
  static constexpr const char* kStoragePath = "/cgi-bin/admin/storagemanagement.cgi";

  // Answers the date and storage CGIs on camera; keep the object until the
  // camera stops.
  static std::shared_ptr<VelmoraRecordings> Install(Camera& camera);

  // The camera's clock runs this far ahead of the system clock.
  void SetClockOffsetSeconds(int64_t seconds);
  // Replaces the date CGI's answer (an empty reply restores the clock).
  void SetDateReply(const Reply& reply);

  // The list from these recordings, one line each.
  void SetRecordings(const std::vector<StoredRecording>& recordings);
  // The list body exactly so (lines cut short, broken lines, no "\n" at the end).
  void SetListBody(const std::string& body);
  // The list request resets the connection: no list arrives.
  void SetListFails(bool fails);

  // What the download of a name (decoded) sends; other names get a 404.
  void SetDownload(const std::string& name, RecordingDownload download);

  // The targets of the download requests received, exactly as they came.
  std::vector<std::string> DownloadTargets() const;

  // "<name>\t\t<start>\t\t<end>\n"
  static std::string ListLine(const StoredRecording& recording);
  // A reply header of exactly totalBytes bytes, blank line included, padded
  // with a header line of filler; lineEnd "\n" makes it end in "\n\n".
  static std::string PaddedHeader(size_t totalBytes, const std::string& lineEnd = "\r\n");
  // "Tue, 15 Nov 1994 08:12:31 GMT" for a count of seconds since 1970.
  static std::string HttpDate(int64_t unixSeconds);
  // "1994-11-15 08:12:31", as the list writes its date-times.
  static std::string ListDateTime(int64_t unixSeconds);

 private:
  VelmoraRecordings() = default;
  Reply AnswerDate() const;
  Reply AnswerStorage(const Request& request);
  Reply AnswerDownload(const std::string& name);

  mutable std::mutex mu_;
  int64_t clockOffset_ = 0;
  Reply dateReply_;
  std::string listBody_;
  bool listFails_ = false;
  std::map<std::string, RecordingDownload> downloads_;
  std::vector<std::string> downloadTargets_;
};

// A query value with its %XX escapes decoded.
std::string PercentDecode(const std::string& text);

}  // namespace camsim
