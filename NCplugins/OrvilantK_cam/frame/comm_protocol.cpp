/*
 * Ties a camera stream to a streaming module that the host supplies as a table of functions. The
 * host's hooks sit in one process-wide copy; building a wrapper asks them for the table by
 * protocol name and creates an instance, whose handle then leads each forwarded call. Destruction
 * runs the other way: first the instance, then the table. The forwarding methods use the table
 * without testing it, so they may be called only on a bound wrapper, which is the only kind the
 * factory hands out.
 */
#include "frame/comm_protocol.h"

#include <mutex>
#include <utility>

namespace {
// Held only while the hooks are copied in or out, never during a call into the host, so a hook may
// itself set or read the hooks without a deadlock.
std::mutex g_hooksMutex;
ProtIntHooks g_hooks;
}  // namespace

void SetProtIntHooks(const ProtIntHooks& hooks) {
  std::lock_guard<std::mutex> lock(g_hooksMutex);
  g_hooks = hooks;
}

// Returns a copy, so that a function and its context still belong together when the host replaces
// the hooks in the meantime.
ProtIntHooks CurrentProtIntHooks() {
  std::lock_guard<std::mutex> lock(g_hooksMutex);
  return g_hooks;
}

CNC_CommProtWrap::CNC_CommProtWrap(std::string protocolName, uint32_t ipAddress, uint32_t flags,
                                   const char* user, const char* password, const char* url,
                                   uint32_t videoPort, uint32_t reserved,
                                   ProtFrameClbk frameCallback, uint32_t streamIndex,
                                   void* frameContext)
    : m_protocolName(std::move(protocolName)) {
  const ProtIntHooks hooks = CurrentProtIntHooks();
  // Without hooks there is no module to ask for; the wrapper stays unbound.
  if (hooks.acquire == nullptr) return;
  m_ops = hooks.acquire(hooks.context, m_protocolName.c_str());
  if (m_ops == nullptr) return;
  // The handle is kept as the module gave it and is not tested; IsBound speaks for the table
  // alone.
  m_instance = m_ops->Create(ipAddress, flags, user, password, url, videoPort, reserved,
                             frameCallback, streamIndex, frameContext);
}

CNC_CommProtWrap::~CNC_CommProtWrap() {
  if (m_ops == nullptr) return;
  // The instance has to go while the table is still held, as Destroy is itself an entry of that
  // table.
  m_ops->Destroy(m_instance);
  // The hooks current now, not those of construction, get the table back.
  const ProtIntHooks hooks = CurrentProtIntHooks();
  const std::string name = m_protocolName;
  // The host may have withdrawn its hooks since construction; then there is no one to give the
  // table back to.
  if (hooks.release != nullptr) hooks.release(hooks.context, name.c_str());
}

// These slots are numbered one below their entries: Op1 calls Entry2 and Op4 calls Entry5. Entry1
// belongs to Op10.
int32_t CNC_CommProtWrap::Op1() { return m_ops->Entry2(m_instance); }
int32_t CNC_CommProtWrap::Op2() { return m_ops->Entry3(m_instance); }
int32_t CNC_CommProtWrap::Op3() { return m_ops->Entry4(m_instance); }
int32_t CNC_CommProtWrap::Op4() { return m_ops->Entry5(m_instance); }
int32_t CNC_CommProtWrap::Connect() { return m_ops->Connect(m_instance); }
int32_t CNC_CommProtWrap::SetToDisconnect() { return m_ops->SetToDisconnect(m_instance); }
int32_t CNC_CommProtWrap::Disconnect() { return m_ops->Disconnect(m_instance); }
int32_t CNC_CommProtWrap::ForceKeyFrame() { return m_ops->ForceKeyFrame(m_instance); }
int32_t CNC_CommProtWrap::Op9() { return m_ops->Destroy(m_instance); }
int32_t CNC_CommProtWrap::Op10(NC_Word a, NC_Word b, NC_Word c) {
  return m_ops->Entry1(m_instance, a, b, c);
}
int32_t CNC_CommProtWrap::SetVideoClbk(ProtVideoClbk cb, void* context) {
  return m_ops->SetVideoClbk(m_instance, cb, context);
}
int32_t CNC_CommProtWrap::SetAudioClbk(ProtAudioClbk cb, void* context) {
  return m_ops->SetAudioClbk(m_instance, cb, context);
}
int32_t CNC_CommProtWrap::Op13(NC_Word a, NC_Word b) { return m_ops->Entry13(m_instance, a, b); }
int32_t CNC_CommProtWrap::SetDomeDataClbk(ProtDomeDataClbk cb, void* context) {
  return m_ops->SetDomeDataClbk(m_instance, cb, context);
}
int32_t CNC_CommProtWrap::SetNoopClbk(ProtNoopClbk cb, void* context) {
  return m_ops->Entry15(m_instance, cb, context);
}
int32_t CNC_CommProtWrap::SetAlarmClbk(ProtAlarmClbk cb, ProtAlarmStateClbk stateCb,
                                       void* context) {
  return m_ops->SetAlarmClbk(m_instance, cb, stateCb, context);
}
int32_t CNC_CommProtWrap::SetAuxClbk(ProtAuxClbk cb, ProtAuxStateClbk stateCb, void* context) {
  return m_ops->SetAuxClbk(m_instance, cb, stateCb, context);
}
int32_t CNC_CommProtWrap::SetConfigChangedClbk(ProtConfigChangedClbk cb, void* context) {
  return m_ops->SetConfigChangedClbk(m_instance, cb, context);
}
int32_t CNC_CommProtWrap::SetEventClbk(ProtEventClbk cb, void* context) {
  return m_ops->SetEventClbk(m_instance, cb, context);
}
int32_t CNC_CommProtWrap::Op20(NC_Word a, NC_Word b) { return m_ops->Entry19(m_instance, a, b); }
int32_t CNC_CommProtWrap::IsConnected() { return m_ops->IsConnected(m_instance); }
int32_t CNC_CommProtWrap::SendMsg(NC_Word a, NC_Word b) { return m_ops->SendMsg(m_instance, a, b); }
int32_t CNC_CommProtWrap::Op23() { return m_ops->Entry23(m_instance); }
int32_t CNC_CommProtWrap::Op24(NC_Word a, NC_Word b) { return m_ops->Entry24(m_instance, a, b); }

std::shared_ptr<INC_CommProtocol> CreateCommProtocol(std::string protocolName, uint32_t ipAddress,
                                                     uint32_t flags, const char* user,
                                                     const char* password, const char* url,
                                                     uint32_t videoPort, uint32_t reserved,
                                                     ProtFrameClbk frameCallback,
                                                     uint32_t streamIndex, void* frameContext) {
  auto wrap = std::make_shared<CNC_CommProtWrap>(std::move(protocolName), ipAddress, flags, user,
                                                 password, url, videoPort, reserved,
                                                 frameCallback, streamIndex, frameContext);
  // An unbound wrapper ends here; its destructor finds no table and calls nothing. Callers thus
  // need to test only for null.
  if (!wrap->IsBound()) return nullptr;
  return wrap;
}
