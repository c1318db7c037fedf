// The firmware upgrade: the camera's preparation request, the upload of the
// image as one multipart POST on a thread of its own that asks the host for
// each chunk and waits, paused, until the host delivers it, and the camera's
// restart after a refused image.
//
// libcurl is entered for one transfer by one thread only: the upload thread
// drives its handle through a multi handle, and a chunk or an abort from a
// host thread only marks the resume and wakes that thread's poll.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "curl_camera_request.h"
#include "curl_common.h"
#include "firmware_body.h"
#include "http/request_interrupt.h"
#include "platform/thread_start.h"
#include "velmora_camera.h"

namespace {

constexpr std::size_t kFwThreadStackBytes = 262144;
// The preparation and the restart are short exchanges; a camera that takes
// longer in total is not answering.
constexpr long kFwShortRequestTimeoutMs = 20000;
// The upload fails when it stays below 1 byte/s for 20 s, paused or not.
constexpr long kFwLowSpeedLimit = 1;
constexpr long kFwLowSpeedTime = 20;
// After the last body byte the camera checks and writes the image before it
// answers; a reply that has not ended this long after the body did (one that
// trickles in keeps the speed limit content) ends the upload as timed out.
constexpr std::chrono::seconds kFwReplyWait{120};
// The longest the upload thread sleeps in one poll when nothing wakes it.
constexpr int kFwPollMs = 1000;
// No handle, no header list or no thread for the upload.
constexpr int32_t kFwCannotStart = 1;
// Reported for an image whose body would not fit the upload's 32-bit size.
constexpr int32_t kFwImageTooLarge = CURLE_FILESIZE_EXCEEDED;

struct CurlMultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlSlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::unique_ptr<curl_slist, CurlSlistFree> UploadHeaderList() {
  std::unique_ptr<curl_slist, CurlSlistFree> list;
  for (const std::string& line : velmora::FirmwareUploadHeaders()) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return nullptr;
    list.release();
    list.reset(grown);
  }
  return list;
}

}  // namespace

int32_t CVelmoraCamera::FirmwareUpgrade(const uint8_t* data, uint32_t length, uint32_t total,
                                        int32_t last, int32_t more) {
  if (data == nullptr && last == 1) {
    // The abort ends a running upload; with nothing running there is
    // nothing to end, and nothing goes to the camera.
    m_fwAbort = true;
    WakeFwTransfer();
    return NC_SUCCESSFUL;
  }
  if (more != 0) {
    try {
      StoreFwChunk(data, length, false, last != 0);
    } catch (...) {
      // No memory for the chunk: the transfer stays paused until its speed
      // limit ends it, and that is reported.
    }
    return NC_SUCCESSFUL;
  }
  {
    std::lock_guard<std::mutex> lock(m_fwUpload.mutex);
    // One upgrade at a time, claimed before its preparation: a first chunk
    // while another upgrade prepares, uploads or restarts the camera is
    // refused, and the running one keeps its state and its thread.
    if (m_fwUpload.active) return NC_TOO_MANY_CLIENTS;
    m_fwUpload.active = true;
  }
  int32_t failure = kFwCannotStart;
  try {
    failure = StartFirmwareUpgrade(data, length, total, last != 0);
  } catch (...) {
    // Out of memory or no thread: nothing runs, and the host hears so.
  }
  if (failure != 0) {
    // The claim goes back before the report, so that the host may start
    // the next upgrade from its callback.
    {
      std::lock_guard<std::mutex> lock(m_fwUpload.mutex);
      m_fwUpload.active = false;
      m_fwUpload.status = failure;
    }
    ReportFwStatus(failure);
  }
  return NC_SUCCESSFUL;
}

int32_t CVelmoraCamera::StartFirmwareUpgrade(const uint8_t* data, uint32_t length,
                                             uint32_t total, bool last) {
  ReapFwThread();
  m_fwAbort = false;
  // No upgrade starts on a camera being quit; one that saw no mark here
  // sees the abort that Quit sets after it.
  if (IsQuitting()) return 0;
  uint32_t bodySize = 0;
  if (!velmora::FirmwareBodySize(total, &bodySize)) return kFwImageTooLarge;
  if (BeforeUpgrade() != 0) {
    std::lock_guard<std::mutex> lock(m_fwUpload.mutex);
    return m_fwUpload.status;
  }
  StoreFwChunk(data, length, true, last);
  // The new thread reads its state under this lock first, so it sees its
  // own thread object complete.
  std::lock_guard<std::mutex> lock(m_fwUpload.mutex);
  m_fwUpload.camera = this;
  m_fwUpload.remaining = bodySize;
  m_fwUpload.status = 0;
  m_fwUpload.resumeDue = false;
  m_fwThread = nc::platform::StartThread(kFwThreadStackBytes, [this] { FirmwareUploadThread(); });
  return 0;
}

void CVelmoraCamera::StoreFwChunk(const uint8_t* data, uint32_t length, bool head, bool tail) {
  const std::string& headText = velmora::kFirmwareHead;
  const std::string& tailText = velmora::kFirmwareTail;
  std::lock_guard<std::mutex> lock(m_fwUpload.mutex);
  m_fwChunk.clear();
  if (head) m_fwChunk.insert(m_fwChunk.end(), headText.begin(), headText.end());
  if (data != nullptr) m_fwChunk.insert(m_fwChunk.end(), data, data + length);
  if (tail) m_fwChunk.insert(m_fwChunk.end(), tailText.begin(), tailText.end());
  m_fwUpload.readPos = m_fwChunk.data();
  m_fwUpload.chunkLeft = static_cast<uint32_t>(m_fwChunk.size());
  m_fwUpload.lastChunk = tail;
  m_fwUpload.chunkRequested = false;
  m_fwUpload.resumeDue = true;
  if (m_fwUpload.multi != nullptr) curl_multi_wakeup(static_cast<CURLM*>(m_fwUpload.multi));
}

void CVelmoraCamera::WakeFwTransfer() {
  std::lock_guard<std::mutex> lock(m_fwUpload.mutex);
  m_fwUpload.resumeDue = true;
  if (m_fwUpload.multi != nullptr) curl_multi_wakeup(static_cast<CURLM*>(m_fwUpload.multi));
}

void CVelmoraCamera::ReapFwThread() {
  if (!m_fwThread.joinable()) return;
  if (m_fwThread.get_id() == boost::this_thread::get_id()) {
    // Inside the earlier upload's report: that thread only returns from
    // here; it is joined later from another thread.
    if (m_fwFinishedThread.joinable()) m_fwFinishedThread.join();
    m_fwFinishedThread = std::move(m_fwThread);
    return;
  }
  m_fwThread.join();
  if (m_fwFinishedThread.joinable() &&
      m_fwFinishedThread.get_id() != boost::this_thread::get_id())
    m_fwFinishedThread.join();
}

void CVelmoraCamera::ReportFwStatus(int32_t status) {
  const ClbkReg<FwUploadClbk> reg = m_fwUploadClbk;
  CallHost(reg.fn, reg.context, status, reg.param);
}

int32_t CVelmoraCamera::BeforeUpgrade() {
  std::string reply;
  int32_t status;
  CurlEasy request = NewCameraRequest(CameraUrl(velmora::kBeforeUpgradePath), m_user, m_password);
  if (!request || curl_easy_setopt(request.get(), CURLOPT_WRITEFUNCTION, CurlWriteToString) ||
      curl_easy_setopt(request.get(), CURLOPT_WRITEDATA, &reply) ||
      curl_easy_setopt(request.get(), CURLOPT_TIMEOUT_MS, kFwShortRequestTimeoutMs) ||
      !StopWhenSet(request.get(), &m_fwAbort)) {
    status = kFwCannotStart;
  } else {
    const CURLcode result = curl_easy_perform(request.get());
    status = result != CURLE_OK ? static_cast<int32_t>(result) : velmora::BeforeUpgradeStatus(reply);
  }
  if (status == 0) return 0;
  std::lock_guard<std::mutex> lock(m_fwUpload.mutex);
  m_fwUpload.status = status;
  return -1;
}

void CVelmoraCamera::FirmwareUploadThread() {
  // The upload calls the host, and the host may quit the camera from there:
  // the thread counts as inside the device until its end, where the last to
  // leave a camera being quit destroys it.
  ExportGate::Pass inside(Gate());
  // Quit interrupts the upload's transfer like every other request of the camera.
  nc::http::InterruptScope interrupt(Interrupt());
  int32_t status = kFwCannotStart;
  std::string reply;
  uint32_t bodySize;
  {
    std::lock_guard<std::mutex> lock(m_fwUpload.mutex);
    bodySize = m_fwUpload.remaining;
  }
  {
    CurlEasy easy = NewCameraRequest(CameraUrl(velmora::kFirmwareUploadPath), m_user, m_password);
    std::unique_ptr<CURLM, CurlMultiCleanup> multi(easy ? curl_multi_init() : nullptr);
    std::unique_ptr<curl_slist, CurlSlistFree> headers = UploadHeaderList();
    CURL* h = easy.get();
    if (multi && headers &&
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, "") == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_READFUNCTION, FwUploadReadCallback) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_READDATA, &m_fwUpload) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CurlWriteToString) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kFwLowSpeedLimit) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kFwLowSpeedTime) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{bodySize}) == CURLE_OK) {
      status = RunFirmwareTransfer(h, multi.get());
      if (status == CURLE_OK) {
        status = velmora::FirmwareUploadStatus(reply);
        if (status != 0) RestartCamera();
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_fwUpload.mutex);
    m_fwUpload.status = status;
    m_fwUpload.active = false;
  }
  ReportFwStatus(status);
}

int32_t CVelmoraCamera::RunFirmwareTransfer(void* easyHandle, void* multiHandle) {
  CURL* easy = static_cast<CURL*>(easyHandle);
  CURLM* multi = static_cast<CURLM*>(multiHandle);
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  {
    std::lock_guard<std::mutex> lock(m_fwUpload.mutex);
    m_fwUpload.handle = easy;
    m_fwUpload.multi = multi;
  }
  int32_t result = CURLE_OK;
  // When the read function had handed over the whole body, once it has.
  std::chrono::steady_clock::time_point bodySentAt;
  bool bodySent = false;
  for (;;) {
    // An abort ends the transfer in every phase, also before a byte went out
    // and while the camera takes its time to answer.
    if (m_fwAbort) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    bool resume;
    bool bodyDone;
    {
      std::lock_guard<std::mutex> lock(m_fwUpload.mutex);
      resume = m_fwUpload.resumeDue;
      m_fwUpload.resumeDue = false;
      bodyDone = m_fwUpload.remaining == 0;
    }
    if (bodyDone && !bodySent) {
      bodySent = true;
      bodySentAt = std::chrono::steady_clock::now();
    } else if (bodySent && std::chrono::steady_clock::now() - bodySentAt >= kFwReplyWait) {
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    if (resume) curl_easy_pause(easy, CURLPAUSE_CONT);
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int queued = 0;
      const CURLMsg* msg = curl_multi_info_read(multi, &queued);
      result = msg != nullptr && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_FAILED_INIT;
      break;
    }
    if (curl_multi_poll(multi, nullptr, 0, kFwPollMs, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_fwUpload.mutex);
    m_fwUpload.handle = nullptr;
    m_fwUpload.multi = nullptr;
  }
  curl_multi_remove_handle(multi, easy);
  return result;
}

size_t CVelmoraCamera::FwUploadReadCallback(char* buffer, size_t size, size_t count, void* state) {
  auto* upload = static_cast<FwUploadState*>(state);
  CVelmoraCamera* camera = upload->camera;
  if (size == 0 || count == 0 || count > static_cast<size_t>(-1) / size || camera->m_fwAbort)
    return CURL_READFUNC_ABORT;
  std::unique_lock<std::mutex> lock(upload->mutex);
  if (upload->chunkLeft == 0) {
    upload->status = 0;
    if (upload->lastChunk) return 0;
    if (!upload->chunkRequested) {
      // Asked once per chunk; the host may deliver it from inside the call.
      upload->chunkRequested = true;
      lock.unlock();
      camera->ReportFwStatus(0);
      if (camera->m_fwAbort) return CURL_READFUNC_ABORT;
      lock.lock();
    }
    if (upload->chunkLeft == 0) return CURL_READFUNC_PAUSE;
  }
  // Never past the size the POST announced, whatever the host delivers.
  const size_t k = std::min<size_t>({upload->chunkLeft, size * count, upload->remaining});
  if (k == 0) return 0;
  std::memcpy(buffer, upload->readPos, k);
  upload->readPos += k;
  upload->chunkLeft -= static_cast<uint32_t>(k);
  upload->remaining -= static_cast<uint32_t>(k);
  return k;
}

bool CVelmoraCamera::RestartCamera() {
  CurlEasy request = NewCameraRequest(CameraUrl(velmora::kRestartPath), m_user, m_password);
  // The reply is read and dropped: it must not reach the host's output.
  // An abort (the camera's destruction) does not wait for a slow camera.
  if (!request || curl_easy_setopt(request.get(), CURLOPT_WRITEFUNCTION, CurlDiscard) ||
      curl_easy_setopt(request.get(), CURLOPT_TIMEOUT_MS, kFwShortRequestTimeoutMs) ||
      !StopWhenSet(request.get(), &m_fwAbort))
    return false;
  return curl_easy_perform(request.get()) == CURLE_OK;
}
