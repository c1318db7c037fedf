// A scripted reply: the exact bytes a simulated camera sends, in pieces with
// pauses, and what it does with the connection afterwards.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace camsim {

struct ReplyPiece {
  int delayMs = 0;  // pause before the piece is sent
  std::string bytes;
};

enum class ReplyEnd {
  Close,      // close the connection after the reply
  KeepAlive,  // read the next request on the same connection
  Reset,      // abort the connection (RST) after the reply
  Hold,       // keep the connection open, answering nothing more, until the client closes it
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The camera's side of a reply that goes on after its pieces, written while
// the connection lasts.
class ReplyStream {
 public:
  virtual ~ReplyStream() = default;
  // One send of exactly these bytes; false once the connection is gone.
  virtual bool Write(const std::string& bytes) = 0;
  // Waits up to ms (0: only looks); false when the camera stops or the client
  // has closed the connection.
  virtual bool Wait(int ms) = 0;
};

struct Reply {
  std::vector<ReplyPiece> pieces;
  // A reply that never ends by itself (an event stream): runs on the
  // connection's thread after the pieces; the connection closes when it returns.
  std::function<void(ReplyStream&)> stream;
  ReplyEnd end = ReplyEnd::Close;
  // Send only this many bytes of the pieces, then close (-1: all of them).
  long closeAfterBytes = -1;

  // Exactly these bytes in one piece.
  static Reply Raw(std::string bytes, ReplyEnd end = ReplyEnd::Close);
  // "<version> <status> <reason>", the headers, "Content-Length" and the body.
  static Reply Http(int status, const std::string& body, const HeaderList& headers = {},
                    ReplyEnd end = ReplyEnd::Close, const std::string& version = "HTTP/1.0");
  static Reply Pieces(std::vector<ReplyPiece> pieces, ReplyEnd end = ReplyEnd::Close);
  // Reads the request and never answers.
  static Reply NeverAnswer();
  // Reads the request and resets the connection.
  static Reply ResetConnection();

  // Hostile cameras, for any test of a request's time and memory bounds:
  // Sends head, then filler bytes ('x'), one byte every intervalMs, until
  // the client closes, the camera stops, or forMs have passed.  With an
  // interval just below a request's reply wait, each wait sees one byte.
  static Reply Trickle(std::string head, int intervalMs, int forMs = 60000);
  // Sends the header (status line and headers, which may announce a body)
  // and then nothing, keeping the connection until the client closes it.
  static Reply StallAfterHeader(std::string header);
  // Sends head and then bodyBytes filler bytes as fast as the client reads
  // them, in pieces of 64 KiB, then closes: a reply longer than any buffer.
  static Reply Flood(std::string head, size_t bodyBytes);
  // (A camera that accepts and never reads: CameraConfig::neverRead.)

  Reply CloseAfter(long bytes) const;
  // Every piece joined.
  std::string Bytes() const;
};

const char* ReasonPhrase(int status);

}  // namespace camsim
