// Alarm sources and relay outputs: kept per device, renewed by whoever
// reports them, reported to the host when they come, go or change state.
#include <string>
#include <utility>

#include "frame/network_camera.h"

// Keeps two tables, alarms under m_alarmMutex and relay outputs under m_auxMutex, and tells the
// host through the registered callbacks about entries that appear, are renamed, vanish or change
// state. Repeated Set calls renew lastSeen, and the Expire methods drop entries whose stamp is
// older than the cutoff. Driver numbers become table ids here, so adding an alarm and changing its
// state must pass the same type: motion 3 gives id 3, motion 9 gives 109, and number 1 of another
// type gives 9.
uint32_t CNetworkCamera::AlarmIdOf(uint32_t number, int32_t type) {
  if (type == ALARM_MOTION) return number <= 8 ? number : number + 100;
  return number + 8;
}

void CNetworkCamera::AddAlarm(uint32_t number, const char* name, int32_t type,
                              int32_t initialState) {
  SetAlarm(AlarmIdOf(number, type), name, type, initialState);
}

void CNetworkCamera::SetAlarm(uint32_t id, const char* name, int32_t type, int32_t initialState) {
  const std::string text = name != nullptr ? name : "";
  bool report = false;
  {
    std::lock_guard<std::mutex> lock(m_alarmMutex);
    const int64_t now = Clock().Now();
    auto it = m_alarms.find(id);
    if (it != m_alarms.end()) {
      it->second.lastSeen = now;
      if (it->second.name != text) {
        it->second.name = text;
        report = true;
      }
    } else {
      AlarmEntry e;
      e.name = text;
      e.state = static_cast<uint8_t>(initialState);
      e.type = type;
      e.lastSeen = now;
      m_alarms.emplace(id, std::move(e));
      report = true;
    }
  }
  const auto reg = m_alarmClbk;
  if (report) {
    CallHost(reg.fn, reg.context, static_cast<int32_t>(id), 1, text.c_str(), initialState, type,
             reg.param);
  }
}

void CNetworkCamera::RemoveAlarm(uint32_t id) {
  std::lock_guard<std::mutex> lock(m_alarmMutex);
  auto it = m_alarms.find(id);
  if (it == m_alarms.end()) return;
  const std::string name = it->second.name;
  const int32_t type = it->second.type;
  m_alarms.erase(it);
  const auto reg = m_alarmClbk;
  CallHost(reg.fn, reg.context, static_cast<int32_t>(id), 0, name.c_str(), 0, type, reg.param);
}

void CNetworkCamera::ChangeAlarmState(uint32_t number, int32_t type, int32_t state, NC_Word,
                                      NC_Word, NC_Word) {
  SetAlarmState(AlarmIdOf(number, type), state, 0, 0, 0);
}

void CNetworkCamera::SetAlarmState(uint32_t id, int32_t state, NC_Word x, NC_Word y, NC_Word z) {
  std::lock_guard<std::mutex> lock(m_alarmMutex);
  auto it = m_alarms.find(id);
  if (it == m_alarms.end()) return;
  const uint8_t s = static_cast<uint8_t>(state);
  if (it->second.state == s) return;
  it->second.state = s;
  const auto reg = m_alarmClbk;
  CallHost(reg.stateFn, reg.context, state, static_cast<int32_t>(id), it->second.type, x, y, z,
           reg.param);
}

// Finds one stale entry per pass. The lock must end before RemoveAlarm, which takes the same
// non-recursive mutex, and the search restarts from the beginning because no iterator may be kept
// across that gap. An entry stamped exactly at the cutoff stays.
void CNetworkCamera::ExpireAlarms(int64_t before) {
  for (;;) {
    uint32_t id = 0;
    {
      std::lock_guard<std::mutex> lock(m_alarmMutex);
      auto it = m_alarms.begin();
      while (it != m_alarms.end() && !(it->second.lastSeen < before)) ++it;
      if (it == m_alarms.end()) return;
      id = it->first;
    }
    RemoveAlarm(id);
  }
}

void CNetworkCamera::SetAux(uint32_t id, const char* name, int32_t initialState) {
  const std::string text = name != nullptr ? name : "";
  bool report = false;
  {
    std::lock_guard<std::mutex> lock(m_auxMutex);
    const int64_t now = Clock().Now();
    auto it = m_auxOutputs.find(id);
    if (it != m_auxOutputs.end()) {
      it->second.lastSeen = now;
      if (it->second.name != text) {
        it->second.name = text;
        report = true;
      }
    } else {
      AuxEntry e;
      e.name = text;
      e.state = static_cast<uint8_t>(initialState);
      e.lastSeen = now;
      m_auxOutputs.emplace(id, std::move(e));
      report = true;
    }
  }
  const auto reg = m_auxClbk;
  if (report) {
    CallHost(reg.fn, reg.context, static_cast<int32_t>(id), 1, text.c_str(), initialState,
             reg.param);
  }
}

void CNetworkCamera::RemoveAux(uint32_t id) {
  std::string name;
  {
    std::lock_guard<std::mutex> lock(m_auxMutex);
    auto it = m_auxOutputs.find(id);
    if (it == m_auxOutputs.end()) return;
    name = it->second.name;
    m_auxOutputs.erase(it);
  }
  const auto reg = m_auxClbk;
  CallHost(reg.fn, reg.context, static_cast<int32_t>(id), 0, name.c_str(), 0, reg.param);
}

void CNetworkCamera::ExpireAux(int64_t before) {
  for (;;) {
    uint32_t id = 0;
    std::string name;
    {
      std::lock_guard<std::mutex> lock(m_auxMutex);
      auto it = m_auxOutputs.begin();
      while (it != m_auxOutputs.end() && !(it->second.lastSeen < before)) ++it;
      if (it == m_auxOutputs.end()) return;
      id = it->first;
      name = it->second.name;
      m_auxOutputs.erase(it);
    }
    const auto reg = m_auxClbk;
    CallHost(reg.fn, reg.context, static_cast<int32_t>(id), 0, name.c_str(), 0, reg.param);
  }
}

void CNetworkCamera::SetAuxState(uint32_t id, int32_t state) {
  std::lock_guard<std::mutex> lock(m_auxMutex);
  auto it = m_auxOutputs.find(id);
  if (it == m_auxOutputs.end()) return;
  it->second.state = static_cast<uint8_t>(state);
  const auto reg = m_auxClbk;
  CallHost(reg.stateFn, reg.context, state, static_cast<int32_t>(id), reg.param);
}
