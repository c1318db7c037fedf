// What the host reads as a device's information.
#pragma once

#include <mutex>
#include <string>
#include <utility>

// The five device-information texts, in the order GetDeviceInformation copies them.
struct DeviceInfoTexts {
  std::string vendor;
  std::string model;
  std::string firmware;
  std::string serial;
  std::string info;  // the JSON device description
};

// The device's texts as one guarded value: the identity read of a Connect
// replaces them while another host thread may copy them out (the JSON text
// is the camera's length and lives on the heap, so a copy must never meet
// a replacement).
class GuardedDeviceInfo {
 public:
  DeviceInfoTexts Get() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
  }
  void Set(DeviceInfoTexts texts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::swap(m_texts, texts);  // the old texts go outside the lock
  }
  void SetVendor(std::string vendor) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.vendor.swap(vendor);
  }

 private:
  mutable std::mutex m_mutex;
  DeviceInfoTexts m_texts;
};
