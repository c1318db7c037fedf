// A camera of the loaded plug-in whose recordings a simulated camera keeps:
// the simulator answers the date, list and download CGIs on port 80 of its
// loopback address (the import's URLs carry no port), and the host recorder
// holds every status report, frame and audio block of the import.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "camsim/recording_files.h"
#include "camsim/sim_camera.h"
#include "camsim/velmora_recordings.h"
#include "driver_host.h"
#include "host_recorder.h"

namespace drivertest {

constexpr int64_t kUnitsPerSecond = 10000000;

// A whole second some minutes before now, as unix seconds: recordings are
// placed around it.
int64_t RecentSecond(int64_t secondsAgo);
// FILETIME of unix seconds.
int64_t FileTimeOf(int64_t unixSeconds);

struct StatusReport {
  int32_t code;
  std::string text;
  bool operator==(const StatusReport& o) const { return code == o.code && text == o.text; }
};
std::ostream& operator<<(std::ostream& o, const StatusReport& r);

class ImportCamera {
 public:
  explicit ImportCamera(camsim::AuthMode auth = camsim::AuthMode::Basic);
  ~ImportCamera();

  // Starts an import of the host-clock window [start, end] (FILETIME).
  int32_t Start(int64_t start, int64_t end, int32_t bandwidth = 1 << 20, int32_t importId = 5);
  // Changes the running import's bandwidth: the export's result.
  int32_t SetBandwidth(int32_t bandwidth);
  // Waits until the import has ended (its end report has come and the
  // running flag has cleared); false when it does not within timeoutMs.
  bool WaitEnded(int timeoutMs = 10000) const;
  std::vector<StatusReport> Statuses() const;
  std::vector<testhost::HostEvent> Frames() const {
    return rec.EventsOf(testhost::HostKind::ImportVideo);
  }
  std::vector<testhost::HostEvent> AudioBlocks() const {
    return rec.EventsOf(testhost::HostKind::ImportAudio);
  }

  DriverPlugin p;
  std::unique_ptr<camsim::Camera> server;
  std::shared_ptr<camsim::VelmoraRecordings> recordings;
  testhost::HostRecorder rec;
  testhost::DevHandle dev = nullptr;
  int32_t importId = 5;

 private:
  int32_t bandwidth_ = 1 << 20;
};

}  // namespace drivertest
