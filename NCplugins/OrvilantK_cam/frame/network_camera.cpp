// Construction, destruction, address resolution, settings and getters, and
// the device-wide connection operations of the device base object.
#include "frame/network_camera.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "frame/import_thread.h"
#include "frame/motion_thread.h"
#include "platform/resolve.h"

namespace {

// Copies a credential that fits with its NUL; a longer one is dropped whole.
void KeepCredential(char (&dst)[CNetworkCamera::kCredentialCapacity], const char* src) {
  // The destination is emptied first, so a null or overlong source leaves an empty text instead of
  // the previous credential.
  dst[0] = '\0';
  if (src == nullptr) return;
  // The bounded length keeps the scan within 257 characters even when the source is far longer. A
  // result of 255 is the longest that is kept, while 256 and 257 both fail the test below.
  const std::size_t n = strnlen(src, CNetworkCamera::kCredentialCapacity);
  if (n >= CNetworkCamera::kCredentialCapacity - 1) return;
  std::memcpy(dst, src, n + 1);
}

// Copies at most capacity-1 characters and always terminates.
void CopyCut(char* dst, const std::string& src, std::size_t capacity) {
  // The length is capped by capacity, so the caller must pass the real size of dst, and that size
  // must be at least 1: a capacity of 0 would wrap around in the subtraction. With 100, a text of
  // 150 characters keeps its first 99.
  const std::size_t n = src.size() < capacity - 1 ? src.size() : capacity - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// The match is exact and case-sensitive against the transport text that SetProtocol stored, so
// "rtsp" or a text with a trailing blank does not belong to the family.
bool IsRtspFamily(const std::string& transport) {
  static const char* const kFamily[] = {"RTSP",    "RTP_RTSP_TCP", "RTP/RTCP",
                                        "RTSP/RTP over HTTP", "RTP_UDP", "RTP_TCP",
                                        "RTP_RTSP_HTTP_TCP",  "RTP_MULTICAST"};
  for (const char* name : kFamily) {
    if (transport == name) return true;
  }
  return false;
}

}  // namespace

// The address starts as a default record, never as null, because ResolveHost and the address
// getters dereference it without a check. Without a host that default record simply stays in
// place.
CNetworkCamera::CNetworkCamera(int32_t deviceId, const char* user, const char* password,
                               uint16_t sigPort, const char* host)
    : m_deviceId(deviceId), m_address(std::make_shared<const CameraAddress>()) {
  if (host != nullptr) {
    m_hostName = host;
    ResolveHost();
  }
  m_sigPort = sigPort;
  KeepCredential(m_user, user);
  KeepCredential(m_password, password);
}

CNetworkCamera::~CNetworkCamera() {
  // Set before anything is taken apart: the poll thread may still be running here, and it looks at
  // this mark before each poll.
  m_quitting = 1;
  {
    // The poll thread is stopped only further down, so the maps are still cleared under their own
    // locks.
    std::lock_guard<std::mutex> lock(m_alarmMutex);
    m_alarms.clear();
  }
  {
    std::lock_guard<std::mutex> lock(m_auxMutex);
    m_auxOutputs.clear();
  }
  // Quit has stopped the poll thread already; a device destroyed another
  // way must not leave it running on a freed object.
  StopMotionThread();
  // The import worker goes first (it is told to abort and joined), then the
  // protocol wrappers (each destroys its module instance), the writer last.
  StopImportThread();
  for (auto& p : m_protocols) p.reset();
  m_metadataWriter.reset();
}

// Works from one snapshot of the address and publishes a new record only when the dotted text
// differs. Records are never changed in place, so a thread that still holds an older snapshot
// keeps a matching number and text.
bool CNetworkCamera::ResolveHost() {
  const std::shared_ptr<const CameraAddress> current = Address();
  uint32_t addr = current->netOrder;
  // An empty host name skips the lookup and keeps the current address. A failed lookup gives the
  // all-ones address, so losing a name that resolved before also counts as a change.
  if (!m_hostName.empty() && !nc::platform::ResolveIPv4(m_hostName, &addr)) addr = 0xFFFFFFFFu;
  std::string text = nc::platform::IPv4ToText(addr);
  // Returning here on an equal text matters for the kept records too: repeated resolutions to the
  // same address do not push older texts out of the queue.
  if (text == current->text) return false;
  auto next = std::make_shared<const CameraAddress>(CameraAddress{addr, std::move(text)});
  {
    std::lock_guard<std::mutex> lock(m_addressMutex);
    // The old record moves into the queue instead of being freed, because the host may still hold
    // a pointer into its text.
    m_earlierAddresses.push_back(std::move(m_address));
    // Nine changes put nine records in the queue, and the oldest one then goes, together with the
    // text that pointers from that time refer to.
    if (m_earlierAddresses.size() > kEarlierAddressesKept) m_earlierAddresses.pop_front();
    m_address = std::move(next);
  }
  m_addressChanged = true;
  return true;
}

std::shared_ptr<const CameraAddress> CNetworkCamera::Address() const {
  std::lock_guard<std::mutex> lock(m_addressMutex);
  return m_address;
}

// The pointer outlives the lock because it points into the shared record itself, which m_address
// or the queue of earlier addresses keeps alive. Taking it from the copy that IpText returns would
// leave it dangling.
const char* CNetworkCamera::IpTextForHost() const {
  std::lock_guard<std::mutex> lock(m_addressMutex);
  return m_address->text.c_str();
}

// --- hooks whose base does nothing -------------------------------------------

int32_t CNetworkCamera::PollIO() { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::PollEvents() { return NC_SUCCESSFUL; }
int32_t CNetworkCamera::OnConnected() { return NC_NOT_IMPLEMENTED; }
// False tells the caller that there is no hash; the string passed in is left as it was.
bool CNetworkCamera::GetConfigHash(std::string&) { return false; }
int32_t CNetworkCamera::RefreshEventSources() { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::RefreshIOSources() { return NC_NOT_IMPLEMENTED; }

// --- device information ------------------------------------------------------

int32_t CNetworkCamera::GetDeviceInformation(char* vendor, char* model, char* firmware,
                                             char* serial, char* info) {
  // All five texts come from one local copy. The caller's buffers must hold 100 bytes each, and
  // 2048 for info, so texts are cut at 99 and 2047 characters.
  const DeviceInfoTexts texts = m_deviceInfo.Get();
  CopyCut(vendor, texts.vendor, 100);
  CopyCut(model, texts.model, 100);
  CopyCut(firmware, texts.firmware, 100);
  CopyCut(serial, texts.serial, 100);
  CopyCut(info, texts.info, 2048);
  return NC_SUCCESSFUL;
}

// --- registrations -----------------------------------------------------------

void CNetworkCamera::SetVideoClbk(VideoClbk fn, void* param, void* context) {
  // Function, param and context are replaced together under the lock, so a delivery that reads its
  // copy through VideoRegistration never pairs a new function with an old context.
  std::lock_guard<std::mutex> lock(m_mediaClbkMutex);
  m_videoClbk = {fn, param, context};
}
void CNetworkCamera::SetAudioClbk(AudioClbk fn, void* param, void* context) {
  std::lock_guard<std::mutex> lock(m_mediaClbkMutex);
  m_audioClbk = {fn, param, context};
}
ClbkReg<VideoClbk> CNetworkCamera::VideoRegistration() const {
  // The lock covers only the copying. The caller invokes the function after it is released, so a
  // host callback may register anew without blocking on this mutex.
  std::lock_guard<std::mutex> lock(m_mediaClbkMutex);
  return m_videoClbk;
}
ClbkReg<AudioClbk> CNetworkCamera::AudioRegistration() const {
  std::lock_guard<std::mutex> lock(m_mediaClbkMutex);
  return m_audioClbk;
}
void CNetworkCamera::SetDisconnectClbk(DisconnectClbk fn, void* param, void* context) {
  m_disconnectClbk = {fn, param, context};
}
void CNetworkCamera::SetDomeDataClbk(DomeDataClbk fn, void* param, void* context) {
  m_domeDataClbk = {fn, param, context};
}
void CNetworkCamera::SetAlarmClbk(AlarmClbk fn, AlarmStateClbk stateFn, void* param,
                                  void* context) {
  m_alarmClbk = {fn, stateFn, param, context};
}
void CNetworkCamera::SetAuxClbk(AuxClbk fn, AuxStateClbk stateFn, void* param, void* context) {
  m_auxClbk = {fn, stateFn, param, context};
}
void CNetworkCamera::SetMetaDataClbk(MetaDataClbk fn, void* param, void* context) {
  m_metaDataClbk = {fn, param, context};
}
void CNetworkCamera::SetConfigChangedClbk(ConfigChangedClbk fn, void* param, void* context) {
  m_configChangedClbk = {fn, param, context};
}
void CNetworkCamera::SetFwUploadClbk(FwUploadClbk fn, void* param, void* context) {
  m_fwUploadClbk = {fn, param, context};
}
void CNetworkCamera::SetErrorLogClbk(ErrorLogClbk fn, void* context) {
  m_errorLogClbk = {fn, context};
}

// --- device-wide connection --------------------------------------------------

int32_t CNetworkCamera::DeviceConnect() { return NC_SUCCESSFUL; }

void CNetworkCamera::DeviceSetToDisconnect() {
  for (uint32_t i = 0; i < m_streams.size(); ++i) SetToDisconnect(i);
}

int32_t CNetworkCamera::DeviceDisconnect() {
  DisconnectAll();
  return NC_SUCCESSFUL;
}

// The streams are disconnected first, while the poll thread object may still exist.
// StopMotionThread returns at once when there is no thread left to stop.
void CNetworkCamera::DisconnectAll() {
  for (uint32_t i = 0; i < m_streams.size(); ++i) Disconnect(i);
  StopMotionThread();
}

void CNetworkCamera::StopMotionThread() {
  // Held through the join as well, so the object cannot vanish while Quit is calling Stop on it.
  std::lock_guard<std::mutex> lock(m_motionThreadMutex);
  CNCMotionThread* thread = m_motionThread.load();
  if (thread == nullptr) return;
  thread->Stop();
  // After the stop: a poll that begins later sees the stop before it asks
  // the camera anything, and one in flight ends its request now.
  InterruptRequests();
  delete thread;  // joins
  // Cleared only after the join but still under the lock, so whoever gets the lock next finds
  // either a live thread object or null.
  m_motionThread = nullptr;
}

void CNetworkCamera::Quit() {
  // First the mark: no host callback is made from here on, and no thread
  // or import starts.  Then every wait of the device ends: the exports
  // queued for the device mutex, the import worker, and the requests of
  // every thread inside the device.
  m_quitting = 1;
  m_deviceMutex.Close();
  // The abort flag comes before the interrupt, so a download that the interrupt cuts short already
  // finds the flag set.
  AbortImportWorker();
  InterruptRequests();
  // The poll thread's wait on the event stream ends on its stop alone.  A
  // stop already under way elsewhere holds the lock and has woken it.
  std::unique_lock<std::mutex> lock(m_motionThreadMutex, std::try_to_lock);
  // Trying the lock instead of waiting keeps Quit from being held up by a join in progress. The
  // thread is only told to stop here; StopMotionThread joins and deletes it.
  if (lock.owns_lock()) {
    if (CNCMotionThread* thread = m_motionThread.load()) thread->Stop();
  }
}

// The lock covers only the copying of the pointer, and calls on the wrapper run without it. A
// wrapper that is replaced meanwhile lives until the last such copy is dropped. An index out of
// range gives null, just like an empty slot.
std::shared_ptr<INC_CommProtocol> CNetworkCamera::ProtocolAt(uint32_t index) const {
  std::lock_guard<std::mutex> lock(m_protocolsMutex);
  if (index >= m_protocols.size()) return nullptr;
  return m_protocols[index];
}

void CNetworkCamera::ReplaceProtocol(uint32_t index, std::shared_ptr<INC_CommProtocol> protocol) {
  {
    std::lock_guard<std::mutex> lock(m_protocolsMutex);
    if (index >= m_protocols.size()) return;
    // The swap keeps the old wrapper's destruction out of the locked block. Destroying it under
    // the lock could deadlock if that waits for a module thread which is itself waiting in
    // ProtocolAt.
    m_protocols[index].swap(protocol);
  }
  // protocol now holds the previous wrapper; it goes here, outside the lock.
}

void CNetworkCamera::ReleaseProtocols() {
  for (uint32_t i = 0; i < kStreamCount; ++i) ReplaceProtocol(i, nullptr);
}

int32_t CNetworkCamera::ForceKeyFrame(uint32_t index) {
  const auto p = ProtocolAt(index);
  return p ? p->ForceKeyFrame() : NC_NOT_CONNECTED;
}

int32_t CNetworkCamera::IsConnected(uint32_t index) {
  const auto p = ProtocolAt(index);
  return p ? p->IsConnected() : 0;
}

// Asks through the virtual IsConnected, so a driver that overrides it also decides the answer
// here.
bool CNetworkCamera::IsCamConnected() {
  for (uint32_t i = 0; i < kStreamCount; ++i) {
    if (IsConnected(i) != 0) return true;
  }
  return false;
}

// The message goes to the first connected stream in index order and to no other. The result is
// that wrapper's answer, or 0 when no stream is connected.
int32_t CNetworkCamera::SendMsg(NC_Word a, NC_Word b) {
  for (uint32_t i = 0; i < kStreamCount; ++i) {
    const auto p = ProtocolAt(i);
    if (p && p->IsConnected() != 0) return p->SendMsg(a, b);
  }
  return 0;
}

// --- stream settings ---------------------------------------------------------

int32_t CNetworkCamera::SetCodec(int32_t codec, uint32_t index) {
  // An index out of range changes nothing and still answers success, whereas SetResolution,
  // SetProtocol, SetUrl and SetAddInfo answer NC_INVALID_DATA.
  if (index < m_streams.size()) m_streams[index].codec = codec;
  return NC_SUCCESSFUL;
}

// A named size puts the same RESOLUTION_ constant into both width and height, while "1280x720"
// stores 1280 and 720. The names are case-sensitive, and any other text without an 'x' stores 0 by
// 0 and still succeeds. The text must not be null.
int32_t CNetworkCamera::SetResolution(const char* text, uint32_t index) {
  if (index >= m_streams.size()) return NC_INVALID_DATA;
  uint16_t w = 0;
  uint16_t h = 0;
  if (std::strcmp(text, "High") == 0 || std::strcmp(text, "Full") == 0) {
    w = h = RESOLUTION_HIGH;
  } else if (std::strcmp(text, "Half") == 0) {
    w = h = RESOLUTION_HALF;
  } else if (std::strcmp(text, "Low") == 0) {
    w = h = RESOLUTION_LOW;
  } else if (const char* x = std::strchr(text, 'x')) {
    // atoi stops at the 'x' by itself.
    w = static_cast<uint16_t>(std::atoi(text));
    h = static_cast<uint16_t>(std::atoi(x + 1));
  }
  m_streams[index].width = w;
  m_streams[index].height = h;
  return NC_SUCCESSFUL;
}

int32_t CNetworkCamera::SetProtocol(const char* text, uint32_t index) {
  if (index >= m_streams.size()) return NC_INVALID_DATA;
  // Stored as given, without a check against known transports. The text must not be null, since a
  // std::string cannot be assigned from a null pointer.
  m_streams[index].transport = text;
  return NC_SUCCESSFUL;
}

int32_t CNetworkCamera::SetUrl(const char* text, uint32_t index) {
  if (index >= m_urls.size()) return NC_INVALID_DATA;
  m_urls[index] = text;
  return NC_SUCCESSFUL;
}

int32_t CNetworkCamera::SetVideoChannel(uint32_t channel, NC_Word) {
  m_videoChannel = static_cast<uint16_t>(channel);
  return NC_SUCCESSFUL;
}

// The answer is not a status code: 1 means that the channel changed while at least one stream with
// a wrapper uses an RTSP-family transport, otherwise 0. With "2" after no channel and such a
// stream present, the first call gives 1 and a second one 0.
int32_t CNetworkCamera::SetAudioChannel(const char* text) {
  // A null text becomes -1, which the cast turns into 65535, the value of kNoAudioChannel.
  const uint16_t value = static_cast<uint16_t>(text != nullptr ? std::atoi(text) : -1);
  int32_t result = 0;
  if (value != m_audioChannel) {
    for (uint32_t i = 0; i < kStreamCount; ++i) {
      // A wrapper has to exist, but it need not be connected.
      if (ProtocolAt(i) && IsRtspFamily(m_streams[i].transport)) {
        result = 1;
        break;
      }
    }
  }
  // Stored only after the comparison above, which needs the previous value.
  m_audioChannel = value;
  return result;
}

int32_t CNetworkCamera::SetAddInfo(int32_t value, uint32_t index) {
  if (index >= m_streams.size()) return NC_INVALID_DATA;
  m_streams[index].addInfo = value;
  return NC_SUCCESSFUL;
}

int32_t CNetworkCamera::SetMountingType(int32_t type) {
  m_mountingType = type;
  return NC_SUCCESSFUL;
}

uint16_t CNetworkCamera::GetVideoPort(uint32_t index) {
  return index < m_streams.size() ? m_streams[index].videoPort : 0;
}

void CNetworkCamera::SetVideoPort(uint32_t port, uint32_t index) {
  if (index < m_streams.size()) m_streams[index].videoPort = static_cast<uint16_t>(port);
}

void CNetworkCamera::SetCapabilities(NC_Word, uint32_t low, uint32_t high, NC_Word) {
  // The widening comes before the shift because shifting a 32-bit value by 32 is undefined. High 1
  // and low 2 give 0x100000002.
  m_capabilities = (static_cast<uint64_t>(high) << 32) | low;
}

void CNetworkCamera::SetMotionEnabled(int32_t on) { m_motionEnabled = on; }
void CNetworkCamera::SetIOEnabled(int32_t on) { m_ioEnabled = on; }

// --- operations only a driver can carry out ----------------------------------

int32_t CNetworkCamera::SavePreset(int32_t) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::GoToPreset(int32_t) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::SetDomeAuxState(NC_Word, NC_Word) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::SetWiperState(NC_Word) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::SetWashDome(NC_Word) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::SendOSDCommand(NC_Word) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::SetThermalDome(NC_Word) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::ScrollThermalDome() { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::SetAuxValue(int32_t, int32_t) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::GetConfigInfo(NC_Word, NC_Word, NC_Word) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::SendTalk(int32_t, const uint8_t*, uint32_t) { return NC_NOT_IMPLEMENTED; }
// The base leaves the TalkInfo untouched, so a caller must look at the result before reading it.
int32_t CNetworkCamera::TalkTurnOnOff(int32_t, int32_t, TalkInfo*) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::PtzTour(int32_t, int32_t, int32_t) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::OnStreamEvent(const uint8_t*, int32_t, uint32_t, uint32_t, NC_Word,
                                      int32_t) {
  return NC_NOT_IMPLEMENTED;
}
int32_t CNetworkCamera::SET_DeviceBlob(NC_Word, NC_Word) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::SET_ChannelBlob(NC_Word, NC_Word) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::SET_EncoderBlob(NC_Word, NC_Word, NC_Word) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::SET_ProtocolBlob(NC_Word, NC_Word, NC_Word) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::GetConfiguration(uint8_t*, uint32_t, uint32_t*, const char*, char*,
                                         uint32_t) {
  // Neither the length nor the hash output is written here; they mean something only when an
  // overriding driver reports success.
  return NC_NOT_IMPLEMENTED;
}
int32_t CNetworkCamera::SendConfiguration(const uint8_t*, uint32_t) { return NC_NOT_IMPLEMENTED; }
int32_t CNetworkCamera::FirmwareUpgrade(const uint8_t*, uint32_t, uint32_t, int32_t, int32_t) {
  return NC_NOT_IMPLEMENTED;
}
