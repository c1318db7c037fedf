// What the camera's configuration CGIs answer: the hash reply and the backup
// reply, read as untrusted bytes.  Nothing here reads outside the reply.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// The configuration hash in a "backuphash.cgi" reply: the first line of the
// body (headerLength is where the HTTP client saw the body begin, 0 when it
// saw no header end: then the whole reply), read up to the first NUL.  The
// line's ending, a carriage return before the line feed included, is not
// part of it.  False, hash untouched, when the reply holds no "200" or the
// line has no line feed.
bool ConfigHashFromReply(std::string_view reply, std::size_t headerLength, std::string* hash);

// Where the configuration backup lies in a "backup.cgi" reply.
struct BackupBody {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// Reads a backup reply of reply.size() received bytes.  It must be a 200
// reply with a complete header.  With a Content-Length header (the name in
// any letter case) the body is that many bytes behind the header and must
// have been received whole; without one the body runs to the end of the
// reply, which only counts when endedByClose says the camera closed the
// connection there (a reply cut by a full buffer or a wait that ran out is
// not a backup).  False for anything else.
bool FindBackupBody(std::string_view reply, bool endedByClose, BackupBody* body);

}  // namespace velmora
