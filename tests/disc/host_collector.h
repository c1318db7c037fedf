// What the host's discovery callback received, for the tests and the
// benchmark that search through the loaded plug-in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "disc_callback.h"
#include "disc_records.h"

namespace disctest {

using Clock = std::chrono::steady_clock;

struct Report {
  std::string mac, name, model_name, address;
  int32_t modelno = 0, sub_modelno = 0;
  uint32_t class_index = 0, local_ip = 0;
  int32_t count = 0;
  Clock::time_point at;
};

// What the host's callback received.  React, when set, runs inside the
// callback after the report is stored.
struct Collector {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Report> reports;
  std::function<void(const DiscDeviceInfo&)> react;

  static void NC_STDCALL Callback(DiscDeviceInfo* d, int32_t count, void* context, uint32_t local_ip) {
    auto* self = static_cast<Collector*>(context);
    Report r;
    r.mac = d->interfaces[0].mac;
    r.name = d->device_name;
    r.model_name = d->model_name;
    r.address = d->interfaces[0].addresses[0].address;
    r.modelno = d->modelno;
    r.sub_modelno = d->sub_modelno;
    r.class_index = d->class_index;
    r.local_ip = local_ip;
    r.count = count;
    r.at = Clock::now();
    std::function<void(const DiscDeviceInfo&)> react;
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->reports.push_back(r);
      react = self->react;
    }
    self->changed.notify_all();
    if (react) react(*d);
  }

  std::size_t Distinct() {
    std::set<std::string> macs;
    for (const Report& r : reports) macs.insert(r.mac);
    return macs.size();
  }
  bool WaitForDistinct(std::size_t n, Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_until(lock, deadline, [&] { return Distinct() >= n; });
  }
  bool WaitForCount(std::size_t n, Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_until(lock, deadline, [&] { return reports.size() >= n; });
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return reports.size();
  }
  std::vector<Report> Reports() {
    std::lock_guard<std::mutex> lock(mutex);
    return reports;
  }
};

// A collector that lives until the process ends: the plug-in may call back
// until its search window closes, which can be after a test has finished.
inline Collector& NewCollector() {
  static std::deque<Collector>* all = new std::deque<Collector>;
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  return all->emplace_back();
}

}  // namespace disctest
