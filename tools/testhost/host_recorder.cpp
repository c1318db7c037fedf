/*
 * Records each callback the plug-in makes to the host, so a test can look at what arrived or wait
 * for it. Registration hands out the address of a per-kind slot as context. Each static callback
 * packs its arguments into one HostEvent, finds its recorder through that context and passes the
 * event to Add. Add stores the event, wakes waiters and runs the kind's reaction, if one is set.
 * One mutex guards events, reactions and counters, because callbacks may come on other threads
 * than the test's. The functions at the end count the process's threads.
 */
#include "host_recorder.h"

#include <dirent.h>

#include <chrono>
#include <cstring>

namespace testhost {

namespace {
// ParamOf adds the kind's number, so Dome (2) is registered with 0x5A000002. The result is a
// marker to compare and points at nothing, so it must not be dereferenced.
constexpr NC_Word kParamBase = 0x5A000000;
}

// The names stand in HostKind's order and are picked by number, so a new kind needs its name at
// the same position. Count has no entry and must not be passed.
const char* HostKindName(HostKind kind) {
  static const char* const kNames[] = {"video",    "audio",         "dome",     "alarm",
                                       "alarmState", "aux",         "auxState", "metadata",
                                       "configChanged", "fwUpload", "importStatus",
                                       "importVideo", "importAudio"};
  return kNames[static_cast<int>(kind)];
}

// The slots hold this object's address, which is why the recorder can be neither copied nor moved.
HostRecorder::HostRecorder() {
  for (int i = 0; i < static_cast<int>(HostKind::Count); ++i) {
    slots_[i] = Slot{this, static_cast<HostKind>(i)};
  }
}

// The pointer leads into this object, so the recorder must outlive the registrations made with it.
void* HostRecorder::ContextOf(HostKind kind) { return &slots_[static_cast<int>(kind)]; }

void* HostRecorder::ParamOf(HostKind kind) const {
  return reinterpret_cast<void*>(kParamBase + static_cast<NC_Word>(kind));
}

// The context is dereferenced unchecked, so it must be one that ContextOf gave out.
HostRecorder* HostRecorder::OwnerOf(void* context) { return static_cast<Slot*>(context)->owner; }

void HostRecorder::RegisterAll(const CamExports& ex, DevHandle dev) {
  using K = HostKind;
  ex.SetVideoClbk(&Video, ParamOf(K::Video), ContextOf(K::Video), dev);
  ex.SetAudioClbk(&Audio, ParamOf(K::Audio), ContextOf(K::Audio), dev);
  ex.SetDomeDataClbk(&Dome, ParamOf(K::Dome), ContextOf(K::Dome), dev);
  // One registration covers both callbacks with a single pair of words, so AlarmState has no words
  // of its own here. The aux pair below works the same way.
  ex.SetAlarmClbk(&Alarm, &AlarmState, ParamOf(K::Alarm), ContextOf(K::Alarm), dev);
  ex.SetAuxClbk(&Aux, &AuxState, ParamOf(K::Aux), ContextOf(K::Aux), dev);
  ex.SetMetaDataClbk(&MetaData, ParamOf(K::MetaData), ContextOf(K::MetaData), dev);
  ex.SetConfigChangedClbk(&ConfigChanged, ParamOf(K::ConfigChanged), ContextOf(K::ConfigChanged),
                          dev);
  ex.SetFwUploadClbk(&FwUpload, ParamOf(K::FwUpload), ContextOf(K::FwUpload), dev);
  // Only the status callback is given here; RegisterImport passes the frame callbacks as well.
  ex.SetImportClbk(nullptr, nullptr, nullptr, &ImportStatus, ParamOf(K::ImportStatus),
                   ContextOf(K::ImportStatus), dev);
}

void HostRecorder::RegisterImport(const CamExports& ex, DevHandle dev) {
  using K = HostKind;
  // The words given here are those of ImportStatus. Since import frames come with the video and
  // audio registrations' words, RegisterAll has to supply those.
  ex.SetImportClbk(&ImportVideo, &ImportAudio, nullptr, &ImportStatus, ParamOf(K::ImportStatus),
                   ContextOf(K::ImportStatus), dev);
}

// The reaction is copied under the lock but runs without it, so it can call Events, Count or
// SetReaction on this recorder; the mutex is not recursive and would deadlock otherwise. The event
// is stored first, so a reaction finds its own event in the list.
void HostRecorder::Add(HostEvent e) {
  e.thread = std::this_thread::get_id();
  std::function<void(const HostEvent&)> reaction;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reaction = reactions_[static_cast<int>(e.kind)];
    events_.push_back(e);
  }
  // This wakes WaitFor before the reaction starts; the second notify below is the one that can
  // satisfy WaitReacted.
  changed_.notify_all();
  if (reaction) reaction(e);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted even when no reaction is set, so WaitReacted works for such kinds too.
    ++reacted_[static_cast<int>(e.kind)];
  }
  changed_.notify_all();
}

// An empty function turns the reaction off. A callback that has already copied the old one still
// runs it.
void HostRecorder::SetReaction(HostKind kind, std::function<void(const HostEvent&)> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  reactions_[static_cast<int>(kind)] = std::move(fn);
}

std::vector<HostEvent> HostRecorder::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

// Filters a snapshot, so the lock is not held during the loop and arrival order is kept.
std::vector<HostEvent> HostRecorder::EventsOf(HostKind kind) const {
  std::vector<HostEvent> out;
  for (auto& e : Events())
    if (e.kind == kind) out.push_back(e);
  return out;
}

std::size_t HostRecorder::Count(HostKind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t n = 0;
  for (const auto& e : events_) n += e.kind == kind;
  return n;
}

// Counts everything since the last Clear, including events that came before the call. With two
// alarms already recorded, waiting for three needs only one more, and n = 0 returns true at once.
bool HostRecorder::WaitFor(HostKind kind, std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    std::size_t c = 0;
    for (const auto& e : events_) c += e.kind == kind;
    return c >= n;
  });
}

// A reaction still running is not counted yet, so one that waits here for its own event holds out
// until the timeout.
bool HostRecorder::WaitReacted(HostKind kind, std::size_t n,
                               std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout,
                           [&] { return reacted_[static_cast<int>(kind)] >= n; });
}

// Both counts restart together, while the reactions stay set. No notify is needed, since lower
// counts cannot end a wait.
void HostRecorder::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
  for (std::size_t& n : reacted_) n = 0;
}

int32_t NC_STDCALL HostRecorder::Video(void* context, const uint8_t* data, int32_t length,
                                       int32_t reserved, uint32_t timeLo, uint32_t timeHi,
                                       FrameInfo* info, int32_t streamIndex, void* param) {
  HostEvent e;
  e.kind = HostKind::Video;
  e.context = context;
  e.param = param;
  e.words = {static_cast<NC_Word>(length), static_cast<NC_Word>(reserved), timeLo, timeHi,
             static_cast<NC_Word>(streamIndex)};
  if (data != nullptr && length > 0) e.data.assign(data, data + length);
  // The pointer is kept only to show which address, or null, was passed; read the contents from
  // the copy in frame.
  e.framePtr = info;
  if (info != nullptr) e.frame = *info;
  OwnerOf(context)->Add(std::move(e));
  return 0;
}

// The five values are kept as raw words and data stays empty, even if one of them is an address.
int32_t NC_STDCALL HostRecorder::Audio(void* context, NC_Word v1, NC_Word v2, NC_Word v3,
                                       NC_Word v4, NC_Word v5, AudioInfo* info, void* param) {
  HostEvent e;
  e.kind = HostKind::Audio;
  e.context = context;
  e.param = param;
  e.words = {v1, v2, v3, v4, v5};
  if (info != nullptr) e.audio = *info;
  OwnerOf(context)->Add(std::move(e));
  return 0;
}

int32_t NC_STDCALL HostRecorder::Dome(void* context, NC_Word value, void* param) {
  HostEvent e;
  e.kind = HostKind::Dome;
  e.context = context;
  e.param = param;
  e.words = {value};
  OwnerOf(context)->Add(std::move(e));
  return 0;
}

int32_t NC_STDCALL HostRecorder::Alarm(void* context, int32_t id, int32_t added, const char* name,
                                       int32_t initialState, int32_t type, void* param) {
  HostEvent e;
  e.kind = HostKind::Alarm;
  e.context = context;
  e.param = param;
  e.words = {static_cast<NC_Word>(id), static_cast<NC_Word>(added),
             static_cast<NC_Word>(initialState), static_cast<NC_Word>(type)};
  // A null name and an empty one both end up as empty text.
  e.text = name != nullptr ? name : "";
  OwnerOf(context)->Add(std::move(e));
  return 0;
}

// Here state comes before id, the reverse of Alarm: state 1 of alarm 7 gives words starting 1, 7,
// whereas adding alarm 7 gives words starting 7.
int32_t NC_STDCALL HostRecorder::AlarmState(void* context, int32_t state, int32_t id,
                                            int32_t type, NC_Word x, NC_Word y, NC_Word z,
                                            void* param) {
  HostEvent e;
  e.kind = HostKind::AlarmState;
  e.context = context;
  e.param = param;
  e.words = {static_cast<NC_Word>(state), static_cast<NC_Word>(id), static_cast<NC_Word>(type),
             x, y, z};
  OwnerOf(context)->Add(std::move(e));
  return 0;
}

int32_t NC_STDCALL HostRecorder::Aux(void* context, int32_t id, int32_t added, const char* name,
                                     int32_t initialState, void* param) {
  HostEvent e;
  e.kind = HostKind::Aux;
  e.context = context;
  e.param = param;
  e.words = {static_cast<NC_Word>(id), static_cast<NC_Word>(added),
             static_cast<NC_Word>(initialState)};
  e.text = name != nullptr ? name : "";
  OwnerOf(context)->Add(std::move(e));
  return 0;
}

// As in AlarmState, words[0] is the state and words[1] the id.
int32_t NC_STDCALL HostRecorder::AuxState(void* context, int32_t state, int32_t id, void* param) {
  HostEvent e;
  e.kind = HostKind::AuxState;
  e.context = context;
  e.param = param;
  e.words = {static_cast<NC_Word>(state), static_cast<NC_Word>(id)};
  OwnerOf(context)->Add(std::move(e));
  return 0;
}

int32_t NC_STDCALL HostRecorder::MetaData(void* context, const char* document, int32_t length,
                                          uint32_t timeLo, uint32_t timeHi, int32_t zero,
                                          int32_t kind, void* param) {
  HostEvent e;
  e.kind = HostKind::MetaData;
  e.context = context;
  e.param = param;
  e.words = {static_cast<NC_Word>(length), timeLo, timeHi, static_cast<NC_Word>(zero),
             static_cast<NC_Word>(kind)};
  // The text is copied up to its terminating zero and length plays no part, so the document must
  // be zero-terminated. A test can compare words[0] with the text's size.
  e.text = document != nullptr ? document : "";
  OwnerOf(context)->Add(std::move(e));
  return 0;
}

int32_t NC_STDCALL HostRecorder::ConfigChanged(void* context, const char* value, void* param) {
  HostEvent e;
  e.kind = HostKind::ConfigChanged;
  e.context = context;
  e.param = param;
  // The address is kept as a number so that null (0) can be told from an empty string, which text
  // alone cannot show.
  e.words = {reinterpret_cast<NC_Word>(value)};
  e.text = value != nullptr ? value : "";
  OwnerOf(context)->Add(std::move(e));
  return 0;
}

int32_t NC_STDCALL HostRecorder::FwUpload(void* context, int32_t status, void* param) {
  HostEvent e;
  e.kind = HostKind::FwUpload;
  e.context = context;
  e.param = param;
  e.words = {static_cast<NC_Word>(status)};
  OwnerOf(context)->Add(std::move(e));
  return 0;
}

int32_t NC_STDCALL HostRecorder::ImportStatus(void* context, int32_t importId, int32_t code,
                                              const char* text, void* param) {
  HostEvent e;
  e.kind = HostKind::ImportStatus;
  e.context = context;
  e.param = param;
  e.words = {static_cast<NC_Word>(importId), static_cast<NC_Word>(code)};
  e.text = text != nullptr ? text : "";
  OwnerOf(context)->Add(std::move(e));
  return 0;
}

int32_t NC_STDCALL HostRecorder::ImportVideo(void* context, const uint8_t* data, int32_t length,
                                             int32_t zero1, uint32_t timeLo, uint32_t timeHi,
                                             FrameInfo* info, NC_Word reserved, int32_t zero2,
                                             void* param) {
  HostEvent e;
  // The kind is set by the function that was called, not read from the slot: this callback comes
  // with the video registration's context, whose slot says Video.
  e.kind = HostKind::ImportVideo;
  e.context = context;
  e.param = param;
  e.words = {static_cast<NC_Word>(length), static_cast<NC_Word>(zero1), timeLo, timeHi, reserved,
             static_cast<NC_Word>(zero2)};
  if (data != nullptr && length > 0) e.data.assign(data, data + length);
  e.framePtr = info;
  if (info != nullptr) e.frame = *info;
  OwnerOf(context)->Add(std::move(e));
  return 0;
}

int32_t NC_STDCALL HostRecorder::ImportAudio(void* context, const uint8_t* data, int32_t length,
                                             uint32_t timeLo, uint32_t timeHi, int32_t zero1,
                                             AudioInfo* info, int32_t zero2, void* param) {
  HostEvent e;
  e.kind = HostKind::ImportAudio;
  e.context = context;
  e.param = param;
  // No value stands between length and time here, so timeLo is words[1], not words[2] as in
  // ImportVideo.
  e.words = {static_cast<NC_Word>(length), timeLo, timeHi, static_cast<NC_Word>(zero1),
             static_cast<NC_Word>(zero2)};
  if (data != nullptr && length > 0) e.data.assign(data, data + length);
  if (info != nullptr) e.audio = *info;
  OwnerOf(context)->Add(std::move(e));
  return 0;
}

// The directory has one entry per thread, named by its number, beside "." and "..", which the dot
// test skips. Returns -1 if it cannot be opened.
int CountProcessThreads() {
  DIR* d = opendir("/proc/self/task");
  if (d == nullptr) return -1;
  int n = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') ++n;
  }
  closedir(d);
  return n;
}

int SettledThreadCount() {
  const int before = CountProcessThreads();
  std::thread([] {}).join();
  // The helper thread is gone once the count is back to where it was (or
  // one more, when a runtime started a thread of its own with it).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int n = CountProcessThreads();
  int stable = 0;
  // Ends once the count is back at its starting value or has stayed the same for 20 readings in a
  // row, about 20 ms. Starting from 1, a lasting runtime thread keeps it at 2, and 2 is returned
  // after those readings; the two-second limit covers a count that keeps changing.
  while (std::chrono::steady_clock::now() < until && stable < 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int m = CountProcessThreads();
    stable = m == n ? stable + 1 : 0;
    n = m;
    if (n <= before) break;
  }
  return n;
}

// Returns the last count read, even after a timeout, so the caller has to compare it with
// expected. With expected 3 and readings 4, 4, 3 it returns 3 after two sleeps.
int WaitThreadCount(int expected) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int n = CountProcessThreads();
  while (n > expected && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = CountProcessThreads();
  }
  return n;
}

}  // namespace testhost
