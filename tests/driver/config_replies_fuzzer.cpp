// The backup and hash reply reads over arbitrary camera replies; the
// sanitizers catch any read outside the reply, and a backup body found must
// lie within it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool endedByClose = (data[0] & 1) != 0;
  const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);
  velmora::BackupBody body;
  if (velmora::FindBackupBody(reply, endedByClose, &body) &&
      (body.offset > reply.size() || body.length > reply.size() - body.offset))
    __builtin_trap();
  std::string hash;
  if (velmora::ConfigHashFromReply(reply, data[0] >> 1, &hash) && hash.size() > reply.size())
    __builtin_trap();
  return 0;
}
