// The camera's event stream and its alarm and output sources: the poll
// thread reads the stream a chunk at a time and turns its motion, input and
// tamper records into alarm states and motion levels; every five seconds it
// renews the sources the camera has; a host request switches a relay output.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cgi_request.h"
#include "event_records.h"
#include "frame/motion_thread.h"
#include "http/http_client.h"
#include "http/url_template.h"
#include "velmora_camera.h"

namespace {

constexpr const char kEventStreamUrl[] =
    "http://<IP><PORT>/cgi-bin/admin/eventdata.cgi?action=monitor&group=Motion,Motion1,Motion2,"
    "Motion3,IO,T0";
constexpr const char kOutputUrl[] = "http://<IP><PORT>/cgi-bin/io/output.cgi?action=<INDEX>:<STATUS>";

constexpr std::size_t kEventBufferBytes = 1024;
constexpr int kEventReadTimeoutMs = 800;
// A read that came this close to filling its room is followed by another.
constexpr std::size_t kNearlyFullMargin = 80;
constexpr int32_t kBackoffPolls = 50;
constexpr int32_t kEmptyPollsBeforeReconnect = 5;
// An unfinished record longer than this is no record of this camera; only
// its last bytes are kept, so that the buffer always has room to read into.
constexpr std::size_t kMaxEventTail = 512;
// Inputs and outputs a camera can have; a larger count in its reply is not
// believed beyond this (each one is an alarm or output source of the host).
constexpr int32_t kMaxIoSources = 64;
constexpr int32_t kTamperNumberBase = 80;
constexpr int32_t kLevelAreas = 4;
constexpr int kOutputReplyBytes = 1024;
constexpr int kOutputTimeoutMs = 2000;

int32_t BoundedIoCount(int32_t count) { return std::min(count, kMaxIoSources); }

}  // namespace

void CVelmoraCamera::CloseEventStream() {
  CloseHandle(&m_eventSocket);
  m_eventTail.clear();
}

bool CVelmoraCamera::ReadEventStream(const std::string& url, std::vector<char>* buffer,
                                     std::size_t* tailLength, int* received) {
  *tailLength = 0;
  *received = 0;
  // On the kept stream a healthy camera is mostly silent, so this wait is
  // where the poll thread spends its time: the thread's stop ends it at once
  // instead of after the read's timeout.  A wait that runs out is a read that
  // brought nothing, as the read's own wait would have been.
  CNCMotionThread* thread = m_motionThread.load();
  if (m_eventSocket != -1 && thread != nullptr) {
    using Wait = nc::platform::WakeEvent::Wait;
    const Wait wait = thread->StopWake().WaitReadable(m_eventSocket, kEventReadTimeoutMs);
    if (wait == Wait::Woken || wait == Wait::TimedOut) return false;
  }
  buffer->assign(kEventBufferBytes, 0);
  const std::size_t t = std::min(m_eventTail.size(), kMaxEventTail);
  std::copy(m_eventTail.end() - static_cast<std::ptrdiff_t>(t), m_eventTail.end(), buffer->begin());
  m_eventTail.clear();
  *tailLength = t;
  int length = static_cast<int>(kEventBufferBytes - t);
  int headerLength = 0;
  const int ok = HttpRequestDigest(url.c_str(), m_user, m_password, buffer->data() + t, &length,
                                   &headerLength, &m_eventSocket, HTTP_STREAM, 0,
                                   kEventReadTimeoutMs, true);
  *received = ok != 0 && length > 0 ? length : 0;
  // A read that brought nothing leaves the unfinished record for the next.
  if (*received == 0) m_eventTail.assign(buffer->begin(), buffer->begin() + static_cast<std::ptrdiff_t>(t));
  return ok != 0;
}

int32_t CVelmoraCamera::PollEvents() {
  // Also while backing off: the monitor does not depend on the event stream.
  ConnMonitorTickIfDue();
  if (m_eventBackoff > 0) {
    --m_eventBackoff;
    return NC_CAMERA_ERROR;
  }
  const std::string url = CgiUrl(kEventStreamUrl);
  // A new connection starts a new reply: nothing of the old one continues.
  if (m_eventSocket == -1) m_eventTail.clear();
  std::vector<char> buffer;
  bool anyReceived = false;
  for (;;) {
    std::size_t t = 0;
    int n = 0;
    if (!ReadEventStream(url, &buffer, &t, &n)) break;
    if (n > 0) {
      anyReceived = true;
      const std::string_view text(buffer.data(), t + static_cast<std::size_t>(n));
      const std::size_t finished = velmora::FinishedRecordsEnd(text);
      const std::string_view records = text.substr(0, finished);
      ParseMotionEvents(records);
      ParseIoEvents(records);
      ParseTamperEvents(records);
      // The unfinished record, its key included, waits for the rest of it,
      // in this poll or the next: a lost "Triggered=0" would leave an alarm
      // on until the camera reports the area again.
      std::string_view rest = text.substr(finished);
      if (rest.size() > kMaxEventTail) rest = rest.substr(rest.size() - kMaxEventTail);
      m_eventTail.assign(rest.begin(), rest.end());
      if (text.find(velmora::kServiceUnavailable) != std::string_view::npos) {
        m_eventBackoff = kBackoffPolls;
        CloseEventStream();
      }
    }
    // Only a read that (nearly) filled its room leaves more waiting.
    if (m_eventSocket == -1 || static_cast<std::size_t>(n) < kEventBufferBytes - t - kNearlyFullMargin)
      break;
    CNCMotionThread* thread = m_motionThread.load();
    if (thread != nullptr && thread->IsStopped()) break;
  }
  m_emptyEventPolls = anyReceived ? 0 : m_emptyEventPolls + 1;
  // A stream that stays silent is asked for again, on a new connection,
  // after every further empty poll.
  if (m_emptyEventPolls > kEmptyPollsBeforeReconnect && m_eventSocket != -1) CloseEventStream();
  if (m_eventSocket == -1) m_eventTail.clear();
  return NC_SUCCESSFUL;
}

void CVelmoraCamera::ParseMotionEvents(std::string_view text) {
  int32_t levels[kLevelAreas] = {0, 0, 0, 0};
  velmora::ForEachRecord(text, velmora::kMotionKey, [&](std::string_view record) {
    const auto motion = velmora::ParseMotionRecord(record);
    // An area the camera cannot have is ignored: it would index past the tables.
    if (!motion || motion->area >= static_cast<uint32_t>(m_motionAreaEnabled.size()) ||
        motion->area >= static_cast<uint32_t>(kLevelAreas))
      return;
    if (!motion->enabled) {
      m_motionAreaEnabled[motion->area] = 0;
      return;
    }
    m_motionAreaEnabled[motion->area] = 1;
    if (motion->level > levels[motion->area]) levels[motion->area] = motion->level;
    ChangeAlarmState(motion->area, ALARM_MOTION, motion->triggered ? 1 : 0);
  });
  // With the motion grid, motion reaches the metadata from the streams' masks.
  if ((m_capabilities & NC_CAP_MOTION_GRID) != 0) return;
  for (int32_t i = 0; i < kLevelAreas; ++i) SetMotionLevel(levels[i], static_cast<uint32_t>(i));
  SendMetadata();
}

void CVelmoraCamera::ParseIoEvents(std::string_view text) {
  uint8_t mask = 0;
  const int32_t inputs = BoundedIoCount(m_inputCount);
  velmora::ForEachRecord(text, velmora::kInputStatusKey, [&](std::string_view record) {
    const auto status = velmora::ParseInputStatusRecord(record);
    if (!status) return;
    if (status->hasMask) mask = status->mask;
    for (int32_t i = 0; i < inputs; ++i) {
      const bool on = i < 8 && ((mask >> i) & 1) != 0;
      ChangeAlarmState(static_cast<uint32_t>(i), ALARM_INPUT, on ? 1 : 0);
    }
  });
}

void CVelmoraCamera::ParseTamperEvents(std::string_view text) {
  velmora::ForEachRecord(text, velmora::kTamperKey, [&](std::string_view record) {
    const velmora::TamperRecord tamper = velmora::ParseTamperRecord(record);
    if (!tamper.enabled) {
      m_tamperEnabled = 0;
      return;
    }
    m_tamperEnabled = 1;
    ChangeAlarmState(kTamperNumberBase, ALARM_TAMPER, tamper.triggered ? 1 : 0);
  });
}

int32_t CVelmoraCamera::RefreshEventSources() {
  for (int32_t n = 0; n < m_motionAreaCount && n < static_cast<int32_t>(m_motionAreaEnabled.size());
       ++n) {
    const uint32_t area = static_cast<uint32_t>(n);
    if (m_motionAreaEnabled[area] != 0) {
      AddAlarm(area, ("Motion Area " + std::to_string(n + 1)).c_str(), ALARM_MOTION, 0);
    } else {
      RemoveAlarm(AlarmIdOf(area, ALARM_MOTION));
    }
  }
  for (int32_t j = 0; j < m_tamperCount; ++j) {
    const uint32_t number = static_cast<uint32_t>(kTamperNumberBase + j);
    if (m_tamperEnabled != 0) {
      AddAlarm(number, ("Tampering " + std::to_string(j)).c_str(), ALARM_TAMPER, 0);
    } else {
      RemoveAlarm(AlarmIdOf(number, ALARM_TAMPER));
    }
  }
  return NC_SUCCESSFUL;
}

int32_t CVelmoraCamera::RefreshIOSources() {
  if (m_ioRecountDue && ReadIoCounts() == NC_SUCCESSFUL) m_ioRecountDue = false;
  const int32_t inputs = BoundedIoCount(m_inputCount);
  for (int32_t i = 0; i < inputs; ++i) {
    AddAlarm(static_cast<uint32_t>(i), ("Physical connector " + std::to_string(i + 1)).c_str(),
             ALARM_INPUT, 0);
  }
  const int32_t outputs = BoundedIoCount(m_outputCount);
  for (int32_t o = 0; o < outputs; ++o) SetAux(static_cast<uint32_t>(o), "", 0);
  return NC_SUCCESSFUL;
}

int32_t CVelmoraCamera::SetAuxValue(int32_t output, int32_t on) {
  // The host hears of the new state first, whatever the camera answers.
  SetAuxState(static_cast<uint32_t>(output), on != 0 ? 1 : 0);
  std::string url = CgiUrl(kOutputUrl);
  ReplaceAll(url, "<INDEX>", std::to_string(static_cast<int64_t>(output) + 1), url);
  ReplaceAll(url, "<STATUS>", on != 0 ? "/" : "\\", url);
  velmora::CgiReply reply;
  return velmora::CgiGet(url, m_user, m_password, kOutputReplyBytes, 0, kOutputTimeoutMs, &reply)
             ? NC_SUCCESSFUL
             : NC_COMMUNICATION_ERROR;
}
