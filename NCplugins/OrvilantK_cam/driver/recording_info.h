// One recording kept on the camera's own storage, as its list names it.
#pragma once

#include <cstdint>
#include <string>

struct RecordingInfo {
  std::string fileName;   // the list line's text through ".avi"
  int64_t startTime = 0;  // FILETIME, camera clock
  int64_t endTime = 0;    // FILETIME, camera clock
};
