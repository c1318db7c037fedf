// The host's side of the callbacks: one stdcall function per host callback
// type, each recording what it received and on which thread.  Every kind is
// registered with a context and a param of its own, so a test can tell
// whose registration words reached it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cam_exports.h"

namespace testhost {

enum class HostKind : int {
  Video,
  Audio,
  Dome,
  Alarm,
  AlarmState,
  Aux,
  AuxState,
  MetaData,
  ConfigChanged,
  FwUpload,
  ImportStatus,
  ImportVideo,
  ImportAudio,
  Count,
};

const char* HostKindName(HostKind kind);

struct HostEvent {
  HostKind kind = HostKind::Video;
  void* context = nullptr;
  void* param = nullptr;
  std::vector<NC_Word> words;  // the scalar arguments between context and param, in order
  std::vector<uint8_t> data;   // frame bytes
  std::string text;            // alarm/output name, hash, document, status text
  FrameInfo frame;             // copy of the frame description (video)
  const FrameInfo* framePtr = nullptr;
  AudioInfo audio;             // copy of the audio description
  std::thread::id thread;
};

class HostRecorder {
 public:
  HostRecorder();
  HostRecorder(const HostRecorder&) = delete;
  HostRecorder& operator=(const HostRecorder&) = delete;

  // The words each kind is registered with.
  void* ContextOf(HostKind kind);
  void* ParamOf(HostKind kind) const;

  // Registers every host callback of a device through the plug-in's exports.
  void RegisterAll(const CamExports& ex, DevHandle dev);
  // Registers the import's video, audio and status callbacks (the import
  // frames come with the video and audio registrations' words).
  void RegisterImport(const CamExports& ex, DevHandle dev);

  std::vector<HostEvent> Events() const;
  std::vector<HostEvent> EventsOf(HostKind kind) const;
  std::size_t Count(HostKind kind) const;
  // Waits until at least n events of kind arrived; false after the timeout.
  bool WaitFor(HostKind kind, std::size_t n,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;
  // As WaitFor, and also until the reaction of each of those events has
  // returned: what the reactions print or do is done by then.  (WaitFor
  // may return while the callback's thread is still inside its reaction.)
  bool WaitReacted(HostKind kind, std::size_t n,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;
  void Clear();
  // Runs fn inside every later callback of kind, after recording it, as a
  // host that calls back into the plug-in from its callback.
  void SetReaction(HostKind kind, std::function<void(const HostEvent&)> fn);

  // The callbacks themselves.
  static int32_t NC_STDCALL Video(void* context, const uint8_t* data, int32_t length,
                                  int32_t reserved, uint32_t timeLo, uint32_t timeHi,
                                  FrameInfo* info, int32_t streamIndex, void* param);
  static int32_t NC_STDCALL Audio(void* context, NC_Word v1, NC_Word v2, NC_Word v3, NC_Word v4,
                                  NC_Word v5, AudioInfo* info, void* param);
  static int32_t NC_STDCALL Dome(void* context, NC_Word value, void* param);
  static int32_t NC_STDCALL Alarm(void* context, int32_t id, int32_t added, const char* name,
                                  int32_t initialState, int32_t type, void* param);
  static int32_t NC_STDCALL AlarmState(void* context, int32_t state, int32_t id, int32_t type,
                                       NC_Word x, NC_Word y, NC_Word z, void* param);
  static int32_t NC_STDCALL Aux(void* context, int32_t id, int32_t added, const char* name,
                                int32_t initialState, void* param);
  static int32_t NC_STDCALL AuxState(void* context, int32_t state, int32_t id, void* param);
  static int32_t NC_STDCALL MetaData(void* context, const char* document, int32_t length,
                                     uint32_t timeLo, uint32_t timeHi, int32_t zero, int32_t kind,
                                     void* param);
  static int32_t NC_STDCALL ConfigChanged(void* context, const char* value, void* param);
  static int32_t NC_STDCALL FwUpload(void* context, int32_t status, void* param);
  static int32_t NC_STDCALL ImportStatus(void* context, int32_t importId, int32_t code,
                                         const char* text, void* param);
  // words: length, zero1, timeLo, timeHi, reserved, zero2.
  static int32_t NC_STDCALL ImportVideo(void* context, const uint8_t* data, int32_t length,
                                        int32_t zero1, uint32_t timeLo, uint32_t timeHi,
                                        FrameInfo* info, NC_Word reserved, int32_t zero2,
                                        void* param);
  // words: length, timeLo, timeHi, zero1, zero2.
  static int32_t NC_STDCALL ImportAudio(void* context, const uint8_t* data, int32_t length,
                                        uint32_t timeLo, uint32_t timeHi, int32_t zero1,
                                        AudioInfo* info, int32_t zero2, void* param);

 private:
  struct Slot {
    HostRecorder* owner;
    HostKind kind;
  };
  static HostRecorder* OwnerOf(void* context);
  void Add(HostEvent e);

  Slot slots_[static_cast<int>(HostKind::Count)];
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<HostEvent> events_;
  std::function<void(const HostEvent&)> reactions_[static_cast<int>(HostKind::Count)];
  // Events of each kind whose callback is past its reaction.
  std::size_t reacted_[static_cast<int>(HostKind::Count)] = {};
};

// The number of threads of this process, from /proc/self/task.
int CountProcessThreads();
// The same, after one thread has been started and joined (so that helper
// threads that runtimes such as sanitizers start with the first thread are
// counted) and once joined threads have left the task list.
int SettledThreadCount();
// Waits (up to two seconds) until the count is at most expected: a joined
// thread can stay listed for a moment after its join returned.
int WaitThreadCount(int expected);

}  // namespace testhost
