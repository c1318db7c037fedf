// The recording list parse and the camera's date header over arbitrary
// camera bytes, copied into a buffer of exactly their size so that any read
// past the reply shows.  Besides that, every recording's name must end in
// ".avi" and lie inside the reply, and a reply cut anywhere gives no more
// recordings than the whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "camera_date.h"
#include "recording_download.h"
#include "recording_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<char> bytes(data, data + size);
  const std::string_view reply(bytes.data(), bytes.size());
  const size_t bodyOffset = size > 0 ? data[0] % (size + 1) : 0;

  std::vector<RecordingInfo> whole;
  velmora::ParseRecordingList(reply, bodyOffset, &whole);
  for (const RecordingInfo& r : whole) {
    if (r.fileName.size() < 4 || r.fileName.size() > size ||
        r.fileName.compare(r.fileName.size() - 4, 4, ".avi") != 0) {
      std::abort();
    }
  }
  std::vector<RecordingInfo> cut;
  velmora::ParseRecordingList(reply.substr(0, size / 2), bodyOffset, &cut);
  if (cut.size() > whole.size()) std::abort();

  (void)velmora::CameraTimeFromDateReply(reply);
  // The download's reply header check works on NUL-terminated text.
  std::vector<char> text(bytes);
  text.push_back('\0');
  int bodyOffsetOut = -1;
  (void)velmora::ParseContentLength(text.data(), &bodyOffsetOut);
  if (bodyOffsetOut < 0 || static_cast<size_t>(bodyOffsetOut) > size) std::abort();
  return 0;
}
