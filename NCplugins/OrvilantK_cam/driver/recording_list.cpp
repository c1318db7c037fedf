#include "recording_list.h"

#include <algorithm>

#include "camera_date.h"
#include "platform/filetime.h"

namespace velmora {

namespace {

// The two TABs are part of the match, so an ".avi" inside a name does not end it.
constexpr std::string_view kNameEnd = ".avi\t\t";
// Behind the name's two TABs: the end date-time's last field ends 40
// characters on, and one more character must have been received.
constexpr size_t kEndFieldsReach = 40;
// FILETIME counts 100 ns units: 600 s x 10000000.
constexpr int64_t kTenMinutes = 6000000000LL;

// The date-time whose year stands at p.
int64_t DateTimeAt(std::string_view reply, size_t p) {
  // Offsets follow "2021-03-01 10:00:00": month at 5, day at 8, hour at 11. The separators are
  // skipped unchecked. substr throws when its start lies past the end, so the caller checks the
  // reach first.
  return CalendarToFileTime(
      FieldNumber(reply.substr(p, 4)), FieldNumber(reply.substr(p + 5, 2)),
      FieldNumber(reply.substr(p + 8, 2)), FieldNumber(reply.substr(p + 11, 2)),
      FieldNumber(reply.substr(p + 14, 2)), FieldNumber(reply.substr(p + 17, 2)));
}

}  // namespace

void ParseRecordingList(std::string_view reply, size_t bodyOffset,
                        std::vector<RecordingInfo>* recordings) {
  const size_t len = reply.size();
  size_t pos = bodyOffset;
  while (pos + 1 < len) {
    const size_t off = reply.find(kNameEnd, pos);
    if (off == std::string_view::npos) break;
    const size_t p = off + kNameEnd.size();
    if (p + kEndFieldsReach >= len) break;
    RecordingInfo recording;
    recording.fileName.assign(reply.data() + pos, off + 4 - pos);
    recording.startTime = DateTimeAt(reply, p);
    // The start takes 19 characters and the gap 2, hence 21.
    recording.endTime = DateTimeAt(reply, p + 21);
    recordings->push_back(std::move(recording));
    const size_t lineEnd = reply.find('\n', p + 38);
    if (lineEnd == std::string_view::npos) break;
    pos = lineEnd + 1;
  }
}

bool RecordingStartLess(const RecordingInfo& a, const RecordingInfo& b) {
  return a.startTime < b.startTime;
}

WindowCover SelectRecordingWindow(const std::vector<RecordingInfo>& recordings, int64_t start,
                                  int64_t end, int64_t cameraNow, std::vector<int32_t>* selected) {
  selected->clear();
  if (recordings.empty()) return WindowCover::Nothing;
  int64_t newestEnd = 0;
  for (size_t i = 0; i < recordings.size(); ++i) {
    const RecordingInfo& r = recordings[i];
    newestEnd = std::max(newestEnd, r.endTime);
    const bool overlaps = (r.startTime <= start && start <= r.endTime) ||
                          (start <= r.startTime && r.endTime <= end) ||
                          (r.startTime <= end && end <= r.endTime);
    if (overlaps) selected->push_back(static_cast<int32_t>(i));
  }
  const bool recent = nc::platform::SaturatingAdd(end, kTenMinutes) >= cameraNow;
  if (start > newestEnd && !recent) return WindowCover::Nothing;
  if (end <= newestEnd) return selected->empty() ? WindowCover::Nothing : WindowCover::Covered;
  if (recent) return WindowCover::PastNewest;
  return selected->empty() ? WindowCover::Nothing : WindowCover::PastNewest;
}

}  // namespace velmora
