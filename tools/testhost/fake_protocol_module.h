// Fake host streaming-protocol modules "RTSP" and "Web based": full 25-entry
// tables that log every call with its arguments, answer scripted results, and
// fire the callbacks the plug-in registered from each instance's own thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/frame_records.h"
#include "frame/protocol_module.h"

namespace testhost {

// Table entries by number.
enum ProtEntry : int {
  kEntryCreate = 0,
  kEntryConnect = 6,
  kEntrySetToDisconnect = 7,
  kEntryDisconnect = 8,
  kEntryForceKeyFrame = 9,
  kEntryDestroy = 10,
  kEntrySetVideoClbk = 11,
  kEntrySetAudioClbk = 12,
  kEntrySetDomeDataClbk = 14,
  kEntry15 = 15,
  kEntrySetAlarmClbk = 16,
  kEntrySetAuxClbk = 17,
  kEntrySetConfigChangedClbk = 18,
  kEntry19 = 19,
  kEntrySetEventClbk = 20,
  kEntryIsConnected = 21,
  kEntrySendMsg = 22,
  kEntryCount = 25,
};

// The name the log uses for a table entry ("Create", "Connect", "Entry13", ...).
std::string ProtEntryName(int entry);

// One call into a module: a hook (entry -1, op "acquire"/"release") or a
// table entry with every word after the handle (Create: the ten values).
struct ModuleCall {
  std::string module;
  std::string op;
  int entry = -1;
  NC_Word instance = 0;
  std::vector<NC_Word> args;
  std::thread::id thread;
};

// The ten creation values as Create received them, strings copied.
struct CreationValues {
  uint32_t ipAddress = 0;
  uint32_t flags = 0;
  std::string user;
  std::string password;
  std::string url;
  uint32_t videoPort = 0;
  uint32_t reserved = 0;
  ProtFrameClbk frameCallback = nullptr;
  uint32_t streamIndex = 0;
  void* frameContext = nullptr;
};

// The callbacks one instance holds, as registered through its entries.
struct RegisteredCallbacks {
  ProtVideoClbk video = nullptr;
  void* videoContext = nullptr;
  ProtAudioClbk audio = nullptr;
  void* audioContext = nullptr;
  ProtDomeDataClbk dome = nullptr;
  void* domeContext = nullptr;
  ProtNoopClbk noop = nullptr;
  void* noopContext = nullptr;
  ProtAlarmClbk alarm = nullptr;
  ProtAlarmStateClbk alarmState = nullptr;
  void* alarmContext = nullptr;
  ProtAuxClbk aux = nullptr;
  ProtAuxStateClbk auxState = nullptr;
  void* auxContext = nullptr;
  ProtConfigChangedClbk config = nullptr;
  void* configContext = nullptr;
  ProtEventClbk event = nullptr;
  void* eventContext = nullptr;
};

// Real frame bytes for the fake streams.
std::vector<uint8_t> H264KeyFrame(std::size_t payload = 64);
std::vector<uint8_t> H264DeltaFrame(std::size_t payload = 64);
std::vector<uint8_t> JpegFrame(std::size_t payload = 64);

class FakeModuleHost;

class FakeInstance {
 public:
  FakeInstance(FakeModuleHost* host, std::string module, CreationValues values);
  ~FakeInstance();
  FakeInstance(const FakeInstance&) = delete;
  FakeInstance& operator=(const FakeInstance&) = delete;

  const std::string& module() const { return module_; }
  NC_Word handle() const { return reinterpret_cast<NC_Word>(this); }
  const CreationValues& creation() const { return creation_; }
  std::thread::id threadId() const { return threadId_; }
  bool destroyed() const;
  bool connected() const;
  RegisteredCallbacks callbacks() const;

  // Runs fn on the instance's own thread and waits for it to finish.
  void RunOnThread(const std::function<void()>& fn);

  // Each fires one registered callback on the instance's thread and
  // returns its result, or -1 when nothing is registered for it.
  int32_t FireVideo(const std::vector<uint8_t>& frame, FrameInfo info, uint32_t timeLo = 0,
                    uint32_t timeHi = 0, NC_Word reserved = 0);
  // Calls the video callback with a null frame description.
  int32_t FireVideoWithoutInfo(const std::vector<uint8_t>& frame);
  int32_t FireAudio(const NC_Word (&pass)[5], int32_t codec, int32_t rate, NC_Word flag,
                    const std::vector<uint8_t>& block);
  int32_t FireDome(NC_Word value);
  int32_t FireNoop();
  int32_t FireAlarm(int32_t id, NC_Word on, const char* name, int32_t initialState, int32_t type);
  int32_t FireAlarmState(int32_t state, int32_t id, NC_Word x, NC_Word y, NC_Word z);
  int32_t FireAux(int32_t id, NC_Word on, const char* name, int32_t initialState);
  int32_t FireAuxState(int32_t state, int32_t id);
  int32_t FireEvent(const NC_Word (&values)[6]);
  int32_t FireConfigChanged(const char* value);
  // The driver's frame callback given as creation value 8, if any.
  int32_t FireFrameCallback(const std::vector<uint8_t>& frame, NC_Word flag, int32_t codec);

  // While connected, the instance's thread fires video, audio, alarm,
  // output, event and configuration callbacks on its own, about every
  // periodMs milliseconds, until it is disconnected or destroyed.
  void SetAutoStream(bool on, int periodMs = 1);
  uint64_t autoBursts() const;

  // Called by the table entries.
  void OnConnect(int32_t result);
  void OnDisconnect();
  void StoreCallbacks(const std::function<void(RegisteredCallbacks&)>& store);
  void Shutdown();

 private:
  // Runs call on the instance's thread with the callbacks registered now.
  int32_t Fire(const std::function<int32_t(const RegisteredCallbacks&)>& call);
  void ThreadMain();
  void Burst(uint64_t n);

  FakeModuleHost* host_;
  std::string module_;
  CreationValues creation_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  RegisteredCallbacks callbacks_;
  bool stop_ = false;
  bool connected_ = false;
  bool destroyed_ = false;
  bool autoStream_ = false;
  int autoPeriodMs_ = 1;
  uint64_t bursts_ = 0;
  std::thread::id threadId_;
  std::thread thread_;
};

class FakeModuleHost {
 public:
  // Knows the modules "RTSP" and "Web based".  One host at a time.
  FakeModuleHost();
  ~FakeModuleHost();
  FakeModuleHost(const FakeModuleHost&) = delete;
  FakeModuleHost& operator=(const FakeModuleHost&) = delete;

  typedef void (*SetProtIntFn)(void*, ProtIntAcquireFn, ProtIntReleaseFn);
  // Hands this host's hooks to a plug-in's SetProtInt.
  void Install(SetProtIntFn setProtInt);
  static const CommProtOps* NC_STDCALL Acquire(void* context, const char* name);
  static int32_t NC_STDCALL Release(void* context, const char* name);

  // The answer of an entry of every module from now on (Create excepted).
  void Script(int entry, int32_t result);
  // Whether acquire finds a module of that name.
  void SetAvailable(const std::string& module, bool available);

  std::vector<ModuleCall> Calls() const;
  // "module:op" of each call, in order; with entries, only those entries.
  std::vector<std::string> CallNames(const std::vector<int>& entries = {}) const;
  void ClearCalls();

  // The live instance created for a stream index, or null.
  std::shared_ptr<FakeInstance> InstanceForStream(uint32_t streamIndex) const;
  std::vector<std::shared_ptr<FakeInstance>> LiveInstances() const;
  int acquired(const std::string& module) const;

  // Used by the tables.
  static FakeModuleHost* Active();
  void Record(ModuleCall call);
  bool Scripted(int entry, int32_t* result) const;
  NC_Word CreateInstance(const std::string& module, CreationValues values);
  std::shared_ptr<FakeInstance> Find(NC_Word handle) const;
  void DestroyInstance(NC_Word handle);

 private:
  mutable std::mutex mutex_;
  std::vector<ModuleCall> calls_;
  std::map<int, int32_t> script_;
  std::map<std::string, bool> available_;
  std::map<std::string, int> acquired_;
  std::map<NC_Word, std::shared_ptr<FakeInstance>> live_;
};

}  // namespace testhost
