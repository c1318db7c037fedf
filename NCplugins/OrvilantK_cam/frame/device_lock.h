// The device mutex: the outermost lock of a device, taken by the exports
// that change its connection (Connect, Disconnect, UpdateData and the
// device-wide connect and disconnect).  A wait for it can end without it:
// once the device is closed (Quit), an export queued behind another gives
// up at once instead of waiting for a device that is being removed.
#pragma once

#include <condition_variable>
#include <mutex>

class DeviceLock {
 public:
  DeviceLock() = default;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

  void unlock() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      held_ = false;
    }
    free_.notify_all();
  }
  // Waits for the lock unless the device is closed (or closes meanwhile);
  // true when this thread holds it.
  bool LockUnlessClosed() {
    std::unique_lock<std::mutex> guard(mutex_);
    free_.wait(guard, [this] { return !held_ || closed_; });
    if (closed_) return false;
    held_ = true;
    return true;
  }
  // Ends every wait of LockUnlessClosed, now and later.
  void Close() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      closed_ = true;
    }
    free_.notify_all();
  }

  // Holds the lock for a scope unless the device is closed.
  class Scope {
   public:
    explicit Scope(DeviceLock& lock) : lock_(lock), held_(lock.LockUnlessClosed()) {}
    ~Scope() {
      if (held_) lock_.unlock();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    explicit operator bool() const { return held_; }

   private:
    DeviceLock& lock_;
    bool held_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool held_ = false;
  bool closed_ = false;
};
