#include "http/digest_probe.h"

#include "http/http_url.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <deque>
#include <exception>
#include <mutex>
#include <set>

namespace nc::http {

namespace {

// Cameras a process talks to; beyond this the longest-known are forgotten
// (their next probe carries Basic again and they are learnt anew).
constexpr size_t kMaxDigestCameras = 4096;

class DigestCameras {
 public:
  bool Has(const std::string& camera) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return known_.count(camera) != 0;
  }
  void Add(const std::string& camera) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!known_.insert(camera).second) return;
    order_.push_back(camera);
    while (order_.size() > kMaxDigestCameras) {
      known_.erase(order_.front());
      order_.pop_front();
    }
  }
  void Remove(const std::string& camera) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (known_.erase(camera) == 0) return;
    for (auto it = order_.begin(); it != order_.end(); ++it) {
      if (*it == camera) {
        order_.erase(it);
        break;
      }
    }
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> known_;
  std::deque<std::string> order_;
};

DigestCameras& Known() {
  static DigestCameras cameras;
  return cameras;
}

// "HTTP/1.0 401" or "HTTP/1.1 401" at the start of the reply.
bool Unauthorized(const char* reply, size_t length) {
  const std::string status(reply, length < 12 ? length : 12);
  return status == "HTTP/1.0 401" || status == "HTTP/1.1 401";
}

}  // namespace

DigestProbe::DigestProbe(const char* url, bool mayGoBare) {
  try {
    HttpUrl parsed;
    if (url == nullptr || !ParseHttpUrl(url, &parsed)) return;
    camera_ = boost::algorithm::to_lower_copy(parsed.host) + ":" + std::to_string(parsed.port);
    bare_ = mayGoBare && Known().Has(camera_);
  } catch (const std::exception&) {
    // Out of memory: nothing is remembered and the probe carries credentials.
    camera_.clear();
    bare_ = false;
  }
}

bool DigestProbe::AfterReply(bool digestChallenge, const char* reply, size_t length) {
  if (camera_.empty()) return false;
  try {
    if (digestChallenge) {
      if (!bare_) Known().Add(camera_);
      return false;
    }
    if (!bare_ || !Unauthorized(reply, length)) return false;
    Known().Remove(camera_);
  } catch (const std::exception&) {
    // A camera that is not remembered only costs its password in Base64.
  }
  return bare_;
}

}  // namespace nc::http
