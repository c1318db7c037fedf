// The camera's list of stored recordings and the choice of those that meet
// an import's time window.  The list reply is untrusted: nothing here reads
// outside the bytes received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "recording_info.h"

namespace velmora {

// Appends the recordings of the list reply's body (from bodyOffset on):
// per line a name through ".avi", two TABs, the start and, two characters
// on, the end date-time ("2021-03-01 10:00:00"), anything up to "\n".  A
// line cut short before the end of its end date-time ends the list without
// its recording; a last line without "\n" keeps it.
void ParseRecordingList(std::string_view reply, size_t bodyOffset,
                        std::vector<RecordingInfo>* recordings);

bool RecordingStartLess(const RecordingInfo& a, const RecordingInfo& b);

// What the window [start, end] (camera clock) finds among the recordings.
enum class WindowCover {
  Covered,      // the recordings cover the window as far as the newest end tells
  PastNewest,   // the window reaches past the newest recording
  Nothing,      // nothing to import
};

// Fills selected with the positions of the recordings that overlap the
// window (bounds included), in list order.  cameraNow is the camera clock now.
WindowCover SelectRecordingWindow(const std::vector<RecordingInfo>& recordings, int64_t start,
                                  int64_t end, int64_t cameraNow, std::vector<int32_t>* selected);

}  // namespace velmora
