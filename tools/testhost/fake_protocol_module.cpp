/*
 * Backs two fake protocol modules with plain function tables and one host object that logs every
 * call. Install passes the Acquire and Release hooks to a plug-in. Acquire returns a module's
 * table, and the table's Create makes a FakeInstance whose address serves as the handle for the
 * other entries. Those entries look the handle up in the host, log the call, update the instance
 * and return the scripted answer or a default. Callbacks registered this way run on the instance's
 * own thread, either one at a time through the Fire methods or in periodic bursts. A host must
 * exist before any table entry is called.
 */
#include "fake_protocol_module.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <stdexcept>

namespace testhost {

namespace {

// Table entries receive no host argument, so they reach the current host through this pointer. It
// is atomic because entries can run on any thread.
std::atomic<FakeModuleHost*> g_active{nullptr};

// The index is the template argument M of CreateEntry and MakeTable, so the order must agree with
// g_rtspTable (0), g_webTable (1) and the choice made in Acquire.
const char* const kModuleNames[2] = {"RTSP", "Web based"};

NC_Word W(const void* p) { return reinterpret_cast<NC_Word>(p); }
template <typename Fn>
NC_Word F(Fn fn) {
  return reinterpret_cast<NC_Word>(fn);
}

FakeModuleHost& Host() {
  // An entry called after the host's destructor has cleared the pointer ends in this exception
  // rather than in a null dereference.
  FakeModuleHost* h = g_active.load();
  if (h == nullptr) throw std::logic_error("fake module called without a FakeModuleHost");
  return *h;
}

// Logs one entry call and gives its instance (null for a stale handle).
std::shared_ptr<FakeInstance> Enter(int entry, NC_Word h, std::vector<NC_Word> args) {
  FakeModuleHost& host = Host();
  // The lookup comes first because the log needs the module name, and a stale handle is still
  // logged, with "?" as its module. The returned shared_ptr keeps the instance alive for the rest
  // of the entry even if another thread destroys it meanwhile.
  auto inst = host.Find(h);
  ModuleCall c;
  c.module = inst ? inst->module() : "?";
  c.op = ProtEntryName(entry);
  c.entry = entry;
  c.instance = h;
  c.args = std::move(args);
  c.thread = std::this_thread::get_id();
  host.Record(std::move(c));
  return inst;
}

int32_t Answer(int entry, int32_t byDefault) {
  int32_t r = byDefault;
  // Scripted leaves r alone when nothing is scripted for the entry, so the default survives.
  Host().Scripted(entry, &r);
  return r;
}

template <int M>
NC_Word NC_CDECL CreateEntry(uint32_t ipAddress, uint32_t flags, const char* user,
                             const char* password, const char* url, uint32_t videoPort,
                             uint32_t reserved, ProtFrameClbk frameCallback, uint32_t streamIndex,
                             void* frameContext) {
  FakeModuleHost& host = Host();
  ModuleCall c;
  c.module = kModuleNames[M];
  c.op = "Create";
  c.entry = kEntryCreate;
  // Strings are logged as bare addresses, good for comparing with what the caller passed but not
  // for reading later. The readable copies go into CreationValues below, where a null string
  // becomes an empty one.
  c.args = {ipAddress, flags,        W(user),       W(password),   W(url),
            videoPort, reserved,     F(frameCallback), streamIndex, W(frameContext)};
  c.thread = std::this_thread::get_id();
  host.Record(std::move(c));
  CreationValues v;
  v.ipAddress = ipAddress;
  v.flags = flags;
  v.user = user != nullptr ? user : "";
  v.password = password != nullptr ? password : "";
  v.url = url != nullptr ? url : "";
  v.videoPort = videoPort;
  v.reserved = reserved;
  v.frameCallback = frameCallback;
  v.streamIndex = streamIndex;
  v.frameContext = frameContext;
  // The handle is returned directly without asking Answer, so a result scripted for entry 0 has no
  // effect here.
  return host.CreateInstance(kModuleNames[M], std::move(v));
}

// E is both the logged entry number and the script key, so one body can fill many slots while each
// stays separately scriptable.
template <int E>
int32_t NC_CDECL Plain(NC_Word h) {
  Enter(E, h, {});
  return Answer(E, 0);
}
template <int E>
int32_t NC_CDECL Two(NC_Word h, NC_Word a, NC_Word b) {
  Enter(E, h, {a, b});
  return Answer(E, 0);
}
int32_t NC_CDECL Entry1(NC_Word h, NC_Word a, NC_Word b, NC_Word c) {
  Enter(1, h, {a, b, c});
  return Answer(1, 0);
}

int32_t NC_CDECL ConnectEntry(NC_Word h) {
  auto inst = Enter(kEntryConnect, h, {});
  // The answer is settled before OnConnect because it decides the connection state: scripting a 5
  // here leaves the instance unconnected.
  const int32_t r = Answer(kEntryConnect, 0);
  if (inst) inst->OnConnect(r);
  return r;
}
int32_t NC_CDECL DisconnectEntry(NC_Word h) {
  auto inst = Enter(kEntryDisconnect, h, {});
  // The connection is dropped whatever answer is scripted; a scripted failure changes only the
  // return value.
  if (inst) inst->OnDisconnect();
  return Answer(kEntryDisconnect, 0);
}
int32_t NC_CDECL DestroyEntry(NC_Word h) {
  Enter(kEntryDestroy, h, {});
  // This waits for the instance's thread to end when called from another thread. A second Destroy
  // with the same handle finds nothing to remove and is only logged and answered.
  Host().DestroyInstance(h);
  return Answer(kEntryDestroy, 0);
}
int32_t NC_CDECL IsConnectedEntry(NC_Word h) {
  auto inst = Enter(kEntryIsConnected, h, {});
  // A stale handle gives 0. A scripted answer overrides the real state.
  return Answer(kEntryIsConnected, inst && inst->connected() ? 1 : 0);
}
int32_t NC_CDECL SendMsgEntry(NC_Word h, NC_Word a, NC_Word b) {
  Enter(kEntrySendMsg, h, {a, b});
  return Answer(kEntrySendMsg, 0);
}

// A registration entry: logs the words, stores the callbacks, answers.
template <int E>
int32_t Register(NC_Word h, std::vector<NC_Word> words,
                 const std::function<void(RegisteredCallbacks&)>& store) {
  // The callbacks are stored even when a failure is scripted for the entry. The store lambdas
  // capture the entry's parameters by reference, which works because StoreCallbacks runs them
  // before returning.
  if (auto inst = Enter(E, h, std::move(words))) inst->StoreCallbacks(store);
  return Answer(E, 0);
}

int32_t NC_CDECL SetVideoEntry(NC_Word h, ProtVideoClbk cb, void* ctx) {
  return Register<kEntrySetVideoClbk>(h, {F(cb), W(ctx)}, [&](RegisteredCallbacks& r) {
    r.video = cb;
    r.videoContext = ctx;
  });
}
int32_t NC_CDECL SetAudioEntry(NC_Word h, ProtAudioClbk cb, void* ctx) {
  return Register<kEntrySetAudioClbk>(h, {F(cb), W(ctx)}, [&](RegisteredCallbacks& r) {
    r.audio = cb;
    r.audioContext = ctx;
  });
}
int32_t NC_CDECL SetDomeEntry(NC_Word h, ProtDomeDataClbk cb, void* ctx) {
  return Register<kEntrySetDomeDataClbk>(h, {F(cb), W(ctx)}, [&](RegisteredCallbacks& r) {
    r.dome = cb;
    r.domeContext = ctx;
  });
}
int32_t NC_CDECL SetNoopEntry(NC_Word h, ProtNoopClbk cb, void* ctx) {
  return Register<kEntry15>(h, {F(cb), W(ctx)}, [&](RegisteredCallbacks& r) {
    r.noop = cb;
    r.noopContext = ctx;
  });
}
int32_t NC_CDECL SetAlarmEntry(NC_Word h, ProtAlarmClbk cb, ProtAlarmStateClbk st, void* ctx) {
  // Both functions share a single context, so registering again replaces all three values
  // together. SetAuxEntry works the same way.
  return Register<kEntrySetAlarmClbk>(h, {F(cb), F(st), W(ctx)}, [&](RegisteredCallbacks& r) {
    r.alarm = cb;
    r.alarmState = st;
    r.alarmContext = ctx;
  });
}
int32_t NC_CDECL SetAuxEntry(NC_Word h, ProtAuxClbk cb, ProtAuxStateClbk st, void* ctx) {
  return Register<kEntrySetAuxClbk>(h, {F(cb), F(st), W(ctx)}, [&](RegisteredCallbacks& r) {
    r.aux = cb;
    r.auxState = st;
    r.auxContext = ctx;
  });
}
int32_t NC_CDECL SetConfigEntry(NC_Word h, ProtConfigChangedClbk cb, void* ctx) {
  return Register<kEntrySetConfigChangedClbk>(h, {F(cb), W(ctx)}, [&](RegisteredCallbacks& r) {
    r.config = cb;
    r.configContext = ctx;
  });
}
int32_t NC_CDECL SetEventEntry(NC_Word h, ProtEventClbk cb, void* ctx) {
  return Register<kEntrySetEventClbk>(h, {F(cb), W(ctx)}, [&](RegisteredCallbacks& r) {
    r.event = cb;
    r.eventContext = ctx;
  });
}

// The two modules' tables differ only in Create; the other entries learn the module from the
// instance behind the handle. Each template number must match its slot, or calls would be logged
// and scripted under the wrong entry.
template <int M>
CommProtOps MakeTable() {
  CommProtOps t;
  t.Create = &CreateEntry<M>;
  t.Entry1 = &Entry1;
  t.Entry2 = &Plain<2>;
  t.Entry3 = &Plain<3>;
  t.Entry4 = &Plain<4>;
  t.Entry5 = &Plain<5>;
  t.Connect = &ConnectEntry;
  t.SetToDisconnect = &Plain<kEntrySetToDisconnect>;
  t.Disconnect = &DisconnectEntry;
  t.ForceKeyFrame = &Plain<kEntryForceKeyFrame>;
  t.Destroy = &DestroyEntry;
  t.SetVideoClbk = &SetVideoEntry;
  t.SetAudioClbk = &SetAudioEntry;
  t.Entry13 = &Two<13>;
  t.SetDomeDataClbk = &SetDomeEntry;
  t.Entry15 = &SetNoopEntry;
  t.SetAlarmClbk = &SetAlarmEntry;
  t.SetAuxClbk = &SetAuxEntry;
  t.SetConfigChangedClbk = &SetConfigEntry;
  t.Entry19 = &Two<kEntry19>;
  t.SetEventClbk = &SetEventEntry;
  t.IsConnected = &IsConnectedEntry;
  t.SendMsg = &SendMsgEntry;
  t.Entry23 = &Plain<23>;
  t.Entry24 = &Two<24>;
  return t;
}

// The tables hold only function addresses and live as long as the program, so a pointer from
// Acquire does not depend on the host's lifetime.
const CommProtOps g_rtspTable = MakeTable<0>();
const CommProtOps g_webTable = MakeTable<1>();

std::vector<uint8_t> Frame(std::initializer_list<uint8_t> head, std::size_t payload) {
  std::vector<uint8_t> f(head);
  // The filler runs from 0x11 to 0xD8 (17 + 199 = 216) and then starts again, so it never contains
  // 0x00 or 0xFF and cannot imitate an H.264 start code or a JPEG marker.
  for (std::size_t i = 0; i < payload; ++i) f.push_back(static_cast<uint8_t>(0x11 + i % 200));
  return f;
}

}  // namespace

std::string ProtEntryName(int entry) {
  switch (entry) {
    case kEntryCreate: return "Create";
    case kEntryConnect: return "Connect";
    case kEntrySetToDisconnect: return "SetToDisconnect";
    case kEntryDisconnect: return "Disconnect";
    case kEntryForceKeyFrame: return "ForceKeyFrame";
    case kEntryDestroy: return "Destroy";
    case kEntrySetVideoClbk: return "SetVideoClbk";
    case kEntrySetAudioClbk: return "SetAudioClbk";
    case kEntrySetDomeDataClbk: return "SetDomeDataClbk";
    case kEntrySetAlarmClbk: return "SetAlarmClbk";
    case kEntrySetAuxClbk: return "SetAuxClbk";
    case kEntrySetConfigChangedClbk: return "SetConfigChangedClbk";
    case kEntrySetEventClbk: return "SetEventClbk";
    case kEntryIsConnected: return "IsConnected";
    case kEntrySendMsg: return "SendMsg";
    // Covers entries without a name of their own: 13 gives "Entry13".
    default: return "Entry" + std::to_string(entry);
  }
}

std::vector<uint8_t> H264KeyFrame(std::size_t payload) {
  // After the start code, the low five bits of 0x65 give NAL unit type 5, an IDR slice. The
  // default payload makes 7 + 64 = 71 bytes.
  return Frame({0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84}, payload);
}
std::vector<uint8_t> H264DeltaFrame(std::size_t payload) {
  // Here 0x41 gives NAL unit type 1, a non-IDR slice, so the frame does not count as a key frame.
  return Frame({0x00, 0x00, 0x00, 0x01, 0x41, 0x9A, 0x02}, payload);
}
std::vector<uint8_t> JpegFrame(std::size_t payload) {
  auto f = Frame({0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43}, payload);
  // The end-of-image marker must follow the filler, so the default frame has 6 + 64 + 2 = 72
  // bytes.
  f.push_back(0xFF);
  f.push_back(0xD9);
  return f;
}

// --- FakeInstance -----------------------------------------------------------

FakeInstance::FakeInstance(FakeModuleHost* host, std::string module, CreationValues values)
    : host_(host), module_(std::move(module)), creation_(std::move(values)) {
  // Waiting for the new thread to report its id means threadId_ is set before the constructor
  // returns; RunOnThread and Shutdown compare against it. It also keeps the constructor from
  // leaving while the thread has yet to use the local promise. The thread starts in the body,
  // after all other members are initialised.
  std::promise<std::thread::id> started;
  auto id = started.get_future();
  thread_ = std::thread([this, &started] {
    started.set_value(std::this_thread::get_id());
    ThreadMain();
  });
  threadId_ = id.get();
}

FakeInstance::~FakeInstance() { Shutdown(); }

void FakeInstance::Shutdown() {
  {
    // The flags change under the mutex so that ThreadMain cannot miss them between testing its
    // wait condition and going to sleep. The lock must be gone before the join, because the thread
    // needs it to see stop_ and leave.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    destroyed_ = true;
    connected_ = false;
  }
  wake_.notify_all();
  // A thread cannot join itself, hence the id test. The joinable test lets Shutdown run again, as
  // when the destructor follows DestroyInstance.
  if (thread_.joinable() && std::this_thread::get_id() != threadId_) thread_.join();
}

bool FakeInstance::destroyed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return destroyed_;
}

bool FakeInstance::connected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connected_;
}

RegisteredCallbacks FakeInstance::callbacks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returning a copy lets the callbacks be called without holding mutex_, so a callback may itself
  // call table entries that lock this instance.
  return callbacks_;
}

uint64_t FakeInstance::autoBursts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bursts_;
}

void FakeInstance::OnConnect(int32_t result) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both 0 and 20 count as connected; any other result also clears an earlier connection.
    connected_ = result == 0 || result == 20;
  }
  wake_.notify_all();
}

void FakeInstance::OnDisconnect() {
  // No wake-up is needed, since the thread tests connected_ again before each burst. A burst
  // already running is not cut short and can still deliver callbacks after this returns.
  std::lock_guard<std::mutex> lock(mutex_);
  connected_ = false;
}

void FakeInstance::StoreCallbacks(const std::function<void(RegisteredCallbacks&)>& store) {
  std::lock_guard<std::mutex> lock(mutex_);
  store(callbacks_);
}

void FakeInstance::SetAutoStream(bool on, int periodMs) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    autoStream_ = on;
    // Zero or a negative period becomes 1, so the streaming loop always has a real pause to wait
    // out.
    autoPeriodMs_ = periodMs < 1 ? 1 : periodMs;
  }
  wake_.notify_all();
}

void FakeInstance::RunOnThread(const std::function<void()>& fn) {
  // Queueing from the instance's own thread would make it wait for a task that only it can run, so
  // fn is called directly. This direct path does not test stop_.
  if (std::this_thread::get_id() == threadId_) {
    fn();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The test and the push share one lock. A task is therefore either queued before the stop, and
    // still run by ThreadMain, or refused here; no caller waits for a task that will never run.
    if (stop_) throw std::logic_error("instance of " + module_ + " already destroyed");
    // Capturing fn by reference works because this call blocks until the task has run. The promise
    // is shared so that it outlives the waiting caller while set_value finishes.
    tasks_.push_back([&fn, done] {
      fn();
      done->set_value();
    });
  }
  wake_.notify_all();
  finished.get();
}

void FakeInstance::ThreadMain() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Queued tasks go ahead of bursts. The lock is released while one runs, because tasks take
    // mutex_ themselves through callbacks().
    if (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    if (stop_) {
      // Tasks queued before the stop are still owed an answer.
      return;
    }
    if (autoStream_ && connected_) {
      // The burst number and period are read under the lock and the burst runs without it.
      // Numbering starts at 1 and continues across reconnects.
      const uint64_t n = ++bursts_;
      const int period = autoPeriodMs_;
      lock.unlock();
      Burst(n);
      lock.lock();
      // The pause begins after the burst, so the real interval is the burst's own time plus the
      // period. A queued task ends the pause early, and the next burst then follows at once.
      // Disconnecting, or changing the period, does not end it and is noticed when the pause is
      // over.
      wake_.wait_for(lock, std::chrono::milliseconds(period),
                     [this] { return stop_ || !tasks_.empty(); });
      continue;
    }
    // Streaming needs both flags. SetAutoStream and OnConnect each wake the thread, so they may
    // come in either order.
    wake_.wait(lock, [this] { return stop_ || !tasks_.empty() || (autoStream_ && connected_); });
  }
}

void FakeInstance::Burst(uint64_t n) {
  // One snapshot serves the whole burst, so a registration changed meanwhile takes effect in the
  // next one. The noop callback is the only registered one that a burst never fires.
  const RegisteredCallbacks cb = callbacks();
  static const std::vector<uint8_t> key = H264KeyFrame();
  static const std::vector<uint8_t> delta = H264DeltaFrame();
  // Bursts 1, 11, 21 and so on carry the key frame, so a new instance's stream opens with one.
  const std::vector<uint8_t>& frame = n % 10 == 1 ? key : delta;
  if (cb.video) {
    FrameInfo info;
    info.width = 1920;
    info.height = 1080;
    cb.video(frame.data(), static_cast<int32_t>(frame.size()), 0, static_cast<uint32_t>(n), 0, 0,
             &info, static_cast<int32_t>(creation_.streamIndex), cb.videoContext);
  }
  if (cb.audio) {
    const uint8_t block[4] = {0x00, 0x7D, 0x00, 0x00};  // 32000 little-endian
    cb.audio(1, 2, 3, 4, 5, 0x40, 8000, 0, block, 4, cb.audioContext);
  }
  const char* name = "Input 1";
  if (cb.alarm) cb.alarm(8, 1, name, 0, 2, cb.alarmContext);
  // The state alternates with the burst number: 1 in burst 1, 0 in burst 2. The aux state below
  // follows the same pattern.
  if (cb.alarmState) cb.alarmState(static_cast<int32_t>(n % 2), 8, 0, 0, 0, cb.alarmContext);
  if (cb.aux) cb.aux(1, 1, "Relay 1", 0, cb.auxContext);
  if (cb.auxState) cb.auxState(static_cast<int32_t>(n % 2), 1, cb.auxContext);
  if (cb.event) cb.event(0, 0, 0, 0, 0, 0, cb.eventContext);
  if (cb.dome) cb.dome(n, cb.domeContext);
  if (cb.config && n % 50 == 0) cb.config(cb.configContext, "hash");
  // Every 20th burst reports the same alarm a second time with 0 in place of 1; the next burst
  // reports it with 1 again. Burst 100 also fires the configuration callback, since it is a
  // multiple of 50.
  if (n % 20 == 0 && cb.alarm) cb.alarm(8, 0, name, 0, 2, cb.alarmContext);
}

int32_t FakeInstance::Fire(const std::function<int32_t(const RegisteredCallbacks&)>& call) {
  int32_t r = -1;
  // The callbacks are read when the task runs, not when it is queued, so registrations made in
  // between count. Capturing locals by reference relies on RunOnThread blocking. A callback that
  // itself returns -1 looks the same as a missing one.
  RunOnThread([&] { r = call(callbacks()); });
  return r;
}

int32_t FakeInstance::FireVideo(const std::vector<uint8_t>& frame, FrameInfo info, uint32_t timeLo,
                                uint32_t timeHi, NC_Word reserved) {
  return Fire([&](const RegisteredCallbacks& cb) {
    // The reserved word goes before the two time halves here, unlike in this method's own
    // parameter order. info is a by-value copy, so changes the callback makes to it do not reach
    // the caller.
    return cb.video ? cb.video(frame.data(), static_cast<int32_t>(frame.size()), reserved, timeLo,
                               timeHi, 0, &info, static_cast<int32_t>(creation_.streamIndex),
                               cb.videoContext)
                    : -1;
  });
}

int32_t FakeInstance::FireVideoWithoutInfo(const std::vector<uint8_t>& frame) {
  return Fire([&](const RegisteredCallbacks& cb) {
    return cb.video ? cb.video(frame.data(), static_cast<int32_t>(frame.size()), 0, 0, 0, 0,
                               nullptr, static_cast<int32_t>(creation_.streamIndex),
                               cb.videoContext)
                    : -1;
  });
}

int32_t FakeInstance::FireAudio(const NC_Word (&pass)[5], int32_t codec, int32_t rate,
                                NC_Word flag, const std::vector<uint8_t>& block) {
  return Fire([&](const RegisteredCallbacks& cb) {
    return cb.audio ? cb.audio(pass[0], pass[1], pass[2], pass[3], pass[4], codec, rate, flag,
                               block.empty() ? nullptr : block.data(),
                               static_cast<int32_t>(block.size()), cb.audioContext)
                    : -1;
  });
}

int32_t FakeInstance::FireDome(NC_Word value) {
  return Fire([&](const RegisteredCallbacks& cb) {
    return cb.dome ? cb.dome(value, cb.domeContext) : -1;
  });
}

int32_t FakeInstance::FireNoop() {
  return Fire([&](const RegisteredCallbacks& cb) { return cb.noop ? cb.noop(cb.noopContext) : -1; });
}

int32_t FakeInstance::FireAlarm(int32_t id, NC_Word on, const char* name, int32_t initialState,
                                int32_t type) {
  return Fire([&](const RegisteredCallbacks& cb) {
    return cb.alarm ? cb.alarm(id, on, name, initialState, type, cb.alarmContext) : -1;
  });
}

int32_t FakeInstance::FireAlarmState(int32_t state, int32_t id, NC_Word x, NC_Word y, NC_Word z) {
  return Fire([&](const RegisteredCallbacks& cb) {
    return cb.alarmState ? cb.alarmState(state, id, x, y, z, cb.alarmContext) : -1;
  });
}

int32_t FakeInstance::FireAux(int32_t id, NC_Word on, const char* name, int32_t initialState) {
  return Fire([&](const RegisteredCallbacks& cb) {
    return cb.aux ? cb.aux(id, on, name, initialState, cb.auxContext) : -1;
  });
}

int32_t FakeInstance::FireAuxState(int32_t state, int32_t id) {
  return Fire([&](const RegisteredCallbacks& cb) {
    return cb.auxState ? cb.auxState(state, id, cb.auxContext) : -1;
  });
}

int32_t FakeInstance::FireEvent(const NC_Word (&values)[6]) {
  return Fire([&](const RegisteredCallbacks& cb) {
    return cb.event ? cb.event(values[0], values[1], values[2], values[3], values[4], values[5],
                               cb.eventContext)
                    : -1;
  });
}

int32_t FakeInstance::FireConfigChanged(const char* value) {
  return Fire([&](const RegisteredCallbacks& cb) {
    // This callback takes its context first, while the other registered ones take it last.
    return cb.config ? cb.config(cb.configContext, value) : -1;
  });
}

int32_t FakeInstance::FireFrameCallback(const std::vector<uint8_t>& frame, NC_Word flag,
                                        int32_t codec) {
  return Fire([&](const RegisteredCallbacks&) {
    // This callback comes from the creation values, not from a registration, so the snapshot is
    // ignored. creation_ does not change after construction and is read without the lock.
    return creation_.frameCallback
               ? creation_.frameCallback(frame.data(), static_cast<int32_t>(frame.size()),
                                         creation_.streamIndex, flag, creation_.frameContext, codec)
               : -1;
  });
}

// --- FakeModuleHost ---------------------------------------------------------

FakeModuleHost::FakeModuleHost() {
  FakeModuleHost* expected = nullptr;
  // The claim is atomic, so of two hosts built at once only one succeeds. The other throws from
  // its constructor, its destructor never runs, and the first host stays registered.
  if (!g_active.compare_exchange_strong(expected, this))
    throw std::logic_error("only one FakeModuleHost at a time");
  available_[kModuleNames[0]] = true;
  available_[kModuleNames[1]] = true;
}

FakeModuleHost::~FakeModuleHost() {
  std::map<NC_Word, std::shared_ptr<FakeInstance>> live;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The instances are moved out so that they can be shut down without the host's lock. Their
    // threads may be inside a callback that calls a table entry, which needs this lock, and
    // joining them while holding it would deadlock.
    live.swap(live_);
  }
  for (auto& kv : live) kv.second->Shutdown();
  // Cleared only after the threads have been joined, so entries they call during shutdown still
  // find the host.
  g_active = nullptr;
}

FakeModuleHost* FakeModuleHost::Active() { return g_active.load(); }

void FakeModuleHost::Install(SetProtIntFn setProtInt) { setProtInt(this, &Acquire, &Release); }

const CommProtOps* NC_STDCALL FakeModuleHost::Acquire(void* context, const char* name) {
  auto* self = static_cast<FakeModuleHost*>(context);
  const std::string module = name != nullptr ? name : "";
  ModuleCall c;
  c.module = module;
  c.op = "acquire";
  c.args = {W(name)};
  c.thread = std::this_thread::get_id();
  self->Record(std::move(c));
  std::lock_guard<std::mutex> lock(self->mutex_);
  auto it = self->available_.find(module);
  // A refused acquire has already been logged but is not counted.
  if (it == self->available_.end() || !it->second) return nullptr;
  ++self->acquired_[module];
  // Any name but the first gets the web table. A further module enabled through SetAvailable
  // therefore creates instances that are logged as "Web based".
  return module == kModuleNames[0] ? &g_rtspTable : &g_webTable;
}

int32_t NC_STDCALL FakeModuleHost::Release(void* context, const char* name) {
  auto* self = static_cast<FakeModuleHost*>(context);
  const std::string module = name != nullptr ? name : "";
  ModuleCall c;
  c.module = module;
  c.op = "release";
  c.args = {W(name)};
  c.thread = std::this_thread::get_id();
  self->Record(std::move(c));
  std::lock_guard<std::mutex> lock(self->mutex_);
  // The count is a plain balance, so a release without a matching acquire makes it negative,
  // visible through acquired().
  --self->acquired_[module];
  return 0;
}

void FakeModuleHost::Script(int entry, int32_t result) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_[entry] = result;
}

void FakeModuleHost::SetAvailable(const std::string& module, bool available) {
  std::lock_guard<std::mutex> lock(mutex_);
  available_[module] = available;
}

std::vector<ModuleCall> FakeModuleHost::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::string> FakeModuleHost::CallNames(const std::vector<int>& entries) const {
  std::vector<std::string> out;
  // Calls() returns a copy, so filtering runs without the lock. Hook calls have entry -1 and so
  // appear in an unfiltered list or when -1 is asked for.
  for (const auto& c : Calls()) {
    if (!entries.empty()) {
      bool wanted = false;
      for (int e : entries) wanted = wanted || c.entry == e;
      if (!wanted) continue;
    }
    out.push_back(c.module + ":" + c.op);
  }
  return out;
}

void FakeModuleHost::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

std::shared_ptr<FakeInstance> FakeModuleHost::InstanceForStream(uint32_t streamIndex) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The map is ordered by handle, so if several live instances share a stream index, the one with
  // the lowest address is returned, not the oldest.
  for (const auto& kv : live_) {
    if (kv.second->creation().streamIndex == streamIndex) return kv.second;
  }
  return nullptr;
}

std::vector<std::shared_ptr<FakeInstance>> FakeModuleHost::LiveInstances() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::shared_ptr<FakeInstance>> out;
  for (const auto& kv : live_) out.push_back(kv.second);
  return out;
}

int FakeModuleHost::acquired(const std::string& module) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = acquired_.find(module);
  return it == acquired_.end() ? 0 : it->second;
}

void FakeModuleHost::Record(ModuleCall call) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Calls from different threads are logged in the order in which they get the lock.
  calls_.push_back(std::move(call));
}

bool FakeModuleHost::Scripted(int entry, int32_t* result) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = script_.find(entry);
  if (it == script_.end()) return false;
  *result = it->second;
  return true;
}

NC_Word FakeModuleHost::CreateInstance(const std::string& module, CreationValues values) {
  auto inst = std::make_shared<FakeInstance>(this, module, std::move(values));
  std::lock_guard<std::mutex> lock(mutex_);
  // The map's reference keeps the instance alive and its address unique while listed. Once an
  // instance is freed, a later one may get the same address, so an old handle is not certain to
  // stay unknown.
  live_[inst->handle()] = inst;
  return inst->handle();
}

std::shared_ptr<FakeInstance> FakeModuleHost::Find(NC_Word handle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = live_.find(handle);
  return it == live_.end() ? nullptr : it->second;
}

void FakeModuleHost::DestroyInstance(NC_Word handle) {
  std::shared_ptr<FakeInstance> inst;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = live_.find(handle);
    if (it == live_.end()) return;
    // This copy keeps the instance alive past the erase. Shutdown runs after the lock is released
    // because it may join a thread that is waiting for this same lock in a table entry.
    inst = it->second;
    live_.erase(it);
  }
  inst->Shutdown();
}

}  // namespace testhost
