// A scripted reply: the exact bytes a simulated camera sends, in pieces with
// pauses, and what it does with the connection afterwards.
#pragma once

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

struct Reply {
  std::vector<ReplyPiece> pieces;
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

  Reply CloseAfter(long bytes) const;
  // Every piece joined.
  std::string Bytes() const;
};

const char* ReasonPhrase(int status);

}  // namespace camsim
