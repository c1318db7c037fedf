// Quit called by the host from inside one of the device's own callbacks, on
// whatever thread that callback arrives, while another host thread is in an
// export of the same device: through the loaded plug-in against one
// simulated camera that streams events, keeps recordings and takes
// firmware.  Every case ends, the export beside the Quit returns, no callback
// of the device comes once Quit has returned, and the device's threads and
// descriptors are gone afterwards.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NCCommon.h"
#include "camsim/recording_files.h"
#include "camsim/velmora_cgi.h"
#include "camsim/velmora_events.h"
#include "camsim/velmora_firmware_cgi.h"
#include "camsim/velmora_recordings.h"
#include "driver_host.h"
#include "event_camera.h"
#include "fake_protocol_module.h"
#include "frame/network_camera.h"
#include "host_recorder.h"
#include "import_camera.h"
#include "platform/filetime.h"
#include "step_clock.h"

namespace {

using drivertest::FileTimeOf;
using drivertest::RecentSecond;
using testhost::HostEvent;
using testhost::HostKind;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kWait{20};

// Where the host quits the device: in which callback, and so on which thread.
enum class Quitter {
  PollAuxSource,     // an output reported by the poll thread's refresh
  ImportStarted,     // import status 11, on the import worker
  ImportFinished,    // import status 0, on the import worker
  ImportVideo,       // an imported frame, on the import worker
  FirmwareChunk,     // FwUploadClbk status 0, on the upload thread
  ConnectMetadata,   // the metadata configuration document, inside Connect
  ExportAuxState,    // the output state reported inside SetAuxValue
};

// The export another host thread is in at that moment.
enum class Beside { None, DisconnectLast, DeviceDisconnect, ConnectOther, UpdateData, DeviceConnect };

struct Case {
  const char* name;
  Quitter quitter;
  Beside beside;
};

int CountDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

// Waits (bounded) until the count is at most expected; the last count.
int WaitDescriptors(int expected) {
  const auto until = Clock::now() + std::chrono::seconds(5);
  int n = CountDescriptors();
  while (n > expected && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    n = CountDescriptors();
  }
  return n;
}

// A one-shot signal between the host's threads.
class Latch {
 public:
  void Set() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      set_ = true;
    }
    changed_.notify_all();
  }
  bool IsSet() {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
  }
  bool Wait(std::chrono::milliseconds timeout = kWait) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// One simulated camera with every CGI the cases use, on port 80 of its own
// loopback address (the import's URLs carry no port), and a device of the
// loaded plug-in for it on a clock the test steps, so that the poll thread
// stays out of the device between the test's polls.
class QuitCamera {
 public:
  QuitCamera() {
    camsim::CameraConfig config = drivertest::BasicAuthConfig();
    config.ports = {80};
    server = camsim::Camera::Start(config);
    cgi = camsim::VelmoraCgi::Install(*server, drivertest::CameraWithIo(0, 1));
    events = camsim::VelmoraEvents::Install(*server);
    recordings = camsim::VelmoraRecordings::Install(*server);
    firmware = camsim::VelmoraFirmwareCgi::Install(*server);
    recordings->SetDateReply(camsim::Reply::Http(404, "no clock"));
    recordings->SetRecordings({{"q.avi", camsim::VelmoraRecordings::ListDateTime(t0),
                                camsim::VelmoraRecordings::ListDateTime(t0 + 20)}});
    std::vector<camsim::AviChunk> chunks;
    for (int i = 0; i < 20; ++i) {
      chunks.push_back({"00dc", camsim::H264Unit(0x65, 1000, static_cast<char>('a' + i))});
    }
    camsim::RecordingDownload download;
    download.body = camsim::RecordingAvi(chunks);
    recordings->SetDownload("q.avi", download);
    modules.Install(p.cam.SetProtInt);
  }
  ~QuitCamera() { server->Stop(); }

  // Creates the device with every host callback, two configured streams and
  // output polling on.
  void Create() {
    dev = p.Create(0, server->address(), 80);
    static_cast<CNetworkCamera*>(dev)->SetClock(&clock);
    rec.RegisterAll(p.cam, dev);
    rec.RegisterImport(p.cam, dev);
    p.cam.SetIOEnabled(1, dev);
    for (uint32_t i = 0; i < 2; ++i) {
      p.cam.SetCodec(6, i, dev);
      p.cam.SetProtocol("RTSP", i, dev);
      p.cam.SetAddInfo(static_cast<int32_t>(i), i, dev);
      p.cam.SetResolution("1920x1080", i, dev);
    }
    ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  }
  int InFlight() const { return static_cast<CNetworkCamera*>(dev)->Gate().InFlight(); }
  // Waits until the device's stream instances are gone: its destruction
  // has released them.
  bool WaitDestroyed() const {
    const auto until = Clock::now() + kWait;
    while (!modules.LiveInstances().empty()) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  int32_t RunBeside(Beside beside) const {
    switch (beside) {
      case Beside::None: return NC_SUCCESSFUL;
      case Beside::DisconnectLast: return p.cam.Disconnect(dev, 0);
      case Beside::DeviceDisconnect: return p.cam.DeviceDisconnect(dev);
      case Beside::ConnectOther: return p.cam.Connect(dev, 1);
      case Beside::UpdateData: return p.cam.UpdateData(dev);
      case Beside::DeviceConnect: return p.cam.DeviceConnect(dev);
    }
    return -1;
  }

  const int64_t t0 = RecentSecond(1200);
  drivertest::DriverPlugin p;
  testhost::FakeModuleHost modules;
  std::unique_ptr<camsim::Camera> server;
  std::shared_ptr<camsim::VelmoraCgi> cgi;
  std::shared_ptr<camsim::VelmoraEvents> events;
  std::shared_ptr<camsim::VelmoraRecordings> recordings;
  std::shared_ptr<camsim::VelmoraFirmwareCgi> firmware;
  testhost::HostRecorder rec;
  testhost::StepClock clock{drivertest::kStartTime};
  testhost::DevHandle dev = nullptr;
};

HostKind KindOf(Quitter q) {
  switch (q) {
    case Quitter::PollAuxSource: return HostKind::Aux;
    case Quitter::ImportStarted:
    case Quitter::ImportFinished: return HostKind::ImportStatus;
    case Quitter::ImportVideo: return HostKind::ImportVideo;
    case Quitter::FirmwareChunk: return HostKind::FwUpload;
    case Quitter::ConnectMetadata: return HostKind::MetaData;
    case Quitter::ExportAuxState: return HostKind::AuxState;
  }
  return HostKind::Count;
}

bool IsQuittingCallback(Quitter q, const HostEvent& e) {
  switch (q) {
    case Quitter::ImportStarted: return e.words[1] == 11;
    case Quitter::ImportFinished: return e.words[1] == 0;
    case Quitter::FirmwareChunk: return e.words[0] == 0;
    default: return true;
  }
}

// Whether the callback comes inside the export that sets it off, on the
// same host thread, rather than on a thread of the plug-in.
bool InsideTheTrigger(Quitter q) {
  return q == Quitter::ConnectMetadata || q == Quitter::ExportAuxState;
}

class QuitFromCallbacks : public testing::TestWithParam<Case> {};

TEST_P(QuitFromCallbacks, EndsWithNoCallbackAfterQuitAndNothingLeft) {
  const Case& c = GetParam();
  QuitCamera cam;
  const int threadsBefore = testhost::SettledThreadCount();
  // What the plug-in keeps for the process once a device has lived (the I/O
  // service's reactor) is not the device's.
  cam.p.cam.Quit(cam.p.Create(0, cam.server->address(), 80));
  testhost::WaitThreadCount(threadsBefore);
  const int descriptorsBefore = CountDescriptors();
  cam.Create();

  std::atomic<bool> armed{false};
  Latch triggerReturned;
  Latch quitReturned;
  Latch besideDone;
  std::atomic<int32_t> besideResult{-1};
  std::atomic<size_t> eventsAtQuit{0};
  std::atomic<bool> insideCounted{true};
  std::thread beside;
  cam.rec.SetReaction(KindOf(c.quitter), [&](const HostEvent& e) {
    if (!IsQuittingCallback(c.quitter, e) || !armed.exchange(false)) return;
    // The export that set the callback off has returned, unless the
    // callback is part of it: what is inside the device now is this thread.
    if (!InsideTheTrigger(c.quitter)) {
      EXPECT_TRUE(triggerReturned.Wait());
    }
    const int inside = cam.InFlight();
    if (c.beside != Beside::None) {
      beside = std::thread([&] {
        besideResult = cam.RunBeside(c.beside);
        besideDone.Set();
      });
      // Quit comes once the other export is in flight on the device (one
      // that waits for nothing may have returned already).
      // What ended the wait is kept: the poll thread may leave the device
      // right after the export came in, and the count fall back.
      const auto until = Clock::now() + kWait;
      bool entered = false;
      while (!(entered = cam.InFlight() > inside || besideDone.IsSet()) && Clock::now() < until) {
        std::this_thread::yield();
      }
      insideCounted = entered;
    }
    cam.p.cam.Quit(cam.dev);
    eventsAtQuit = cam.rec.Events().size();
    // The poll thread runs freely from here, so that whoever destroys the
    // device can stop it.
    cam.clock.Open();
    quitReturned.Set();
  });

  const std::string image(10000, 'f');
  if (c.quitter == Quitter::ConnectMetadata) {
    armed = true;
    cam.p.cam.Connect(cam.dev, 0);
  } else if (c.quitter == Quitter::PollAuxSource) {
    armed = true;
    ASSERT_EQ(cam.p.cam.Connect(cam.dev, 0), NC_SUCCESSFUL);
    triggerReturned.Set();
  } else {
    ASSERT_EQ(cam.p.cam.Connect(cam.dev, 0), NC_SUCCESSFUL);
    // The first poll (its refresh reports the output) is over; the poll
    // thread waits for the clock.
    ASSERT_TRUE(cam.clock.WaitSleeps(1));
    armed = true;
    using nc::platform::FileTimeHigh;
    using nc::platform::FileTimeLow;
    const int64_t start = FileTimeOf(cam.t0 + 3);
    const int64_t end = FileTimeOf(cam.t0 + 20);
    switch (c.quitter) {
      case Quitter::ImportStarted:
      case Quitter::ImportFinished:
      case Quitter::ImportVideo:
        EXPECT_EQ(cam.p.cam.StartImport(5, 0, FileTimeLow(start), FileTimeHigh(start),
                                        FileTimeLow(end), FileTimeHigh(end), 1 << 20, 0, cam.dev),
                  NC_SUCCESSFUL);
        break;
      case Quitter::FirmwareChunk:
        EXPECT_EQ(cam.p.cam.FirmwareUpgrade(reinterpret_cast<const uint8_t*>(image.data()), 4000,
                                            10000, 0, 0, cam.dev),
                  NC_SUCCESSFUL);
        break;
      case Quitter::ExportAuxState:
        cam.p.cam.SetAuxValue(0, 1, cam.dev);
        break;
      default:
        break;
    }
    triggerReturned.Set();
  }

  const bool quitCame = quitReturned.Wait();
  if (beside.joinable()) {
    EXPECT_TRUE(besideDone.Wait()) << "the export beside the Quit does not return";
    beside.join();
    if (c.quitter == Quitter::ConnectMetadata) {
      // Queued behind the Connect that quit: the device is being removed.
      EXPECT_EQ(besideResult.load(), NC_NOT_CONNECTED);
    } else {
      EXPECT_TRUE(besideResult == NC_SUCCESSFUL || besideResult == NC_NOT_CONNECTED)
          << besideResult.load();
    }
  }
  ASSERT_TRUE(quitCame) << "the callback that quits never came";
  EXPECT_TRUE(insideCounted) << "the export beside never entered the device";
  ASSERT_TRUE(cam.WaitDestroyed()) << "the device is never destroyed";
  // A joined thread can stay listed for a moment: none more than before.
  EXPECT_LE(testhost::WaitThreadCount(threadsBefore), threadsBefore);
  EXPECT_LE(WaitDescriptors(descriptorsBefore), descriptorsBefore);
  EXPECT_EQ(cam.rec.Events().size(), eventsAtQuit.load()) << "a callback came after Quit returned";
  cam.rec.SetReaction(KindOf(c.quitter), nullptr);
}

std::vector<Case> AllCases() {
  const std::pair<const char*, Quitter> quitters[] = {
      {"PollAuxSource", Quitter::PollAuxSource},   {"ImportStarted", Quitter::ImportStarted},
      {"ImportFinished", Quitter::ImportFinished}, {"ImportVideo", Quitter::ImportVideo},
      {"FirmwareChunk", Quitter::FirmwareChunk},   {"ConnectMetadata", Quitter::ConnectMetadata},
      {"ExportAuxState", Quitter::ExportAuxState},
  };
  const std::pair<const char*, Beside> besides[] = {
      {"Alone", Beside::None},
      {"BesideDisconnectLast", Beside::DisconnectLast},
      {"BesideDeviceDisconnect", Beside::DeviceDisconnect},
      {"BesideConnectOther", Beside::ConnectOther},
      {"BesideUpdateData", Beside::UpdateData},
      {"BesideDeviceConnect", Beside::DeviceConnect},
  };
  static std::vector<std::string> names;
  std::vector<Case> cases;
  names.reserve(std::size(quitters) * std::size(besides));
  for (const auto& q : quitters) {
    for (const auto& b : besides) {
      names.push_back(std::string(q.first) + "_" + b.first);
      cases.push_back({names.back().c_str(), q.second, b.second});
    }
  }
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, QuitFromCallbacks, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
