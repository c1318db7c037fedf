// The camera driver's device: one object per camera of the KV7 family, and,
// as CVelmoraRX9, of the RX9 family.  It carries what talking to these
// cameras needs on top of the device base: the camera's CGI requests, the
// stream set-up for the host's protocol modules, and the sockets of the
// event stream, PTZ, talk-back, the connection monitor and the import.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "avi_reader_state.h"
#include "async_handler_gate.h"
#include "frame/network_camera.h"
#include "fw_upload_state.h"
#include "io_worker_delay.h"
#include "recording_info.h"

class CVelmoraCamera : public CNetworkCamera {
 public:
  CVelmoraCamera(int32_t deviceId, const char* user, const char* password, uint16_t sigPort,
                 const char* host);
  ~CVelmoraCamera() override;

  // Overrides of the device base, in slot order.  Slots whose camera
  // operation is not built yet answer as the base does.
  int32_t PollEvents() override;                                       // 1
  bool GetConfigHash(std::string& hash) override;                      // 4
  void SetVideoClbk(VideoClbk fn, void* param, void* context) override;  // 7
  int32_t Connect(uint32_t index) override;                            // 19
  void SetToDisconnect(uint32_t index) override;                       // 20
  int32_t Disconnect(uint32_t index) override;                         // 21
  int32_t ForceKeyFrame(uint32_t index) override;                      // 22
  void Quit() override;                                                // 25
  int32_t UpdateData() override;                                       // 35
  int32_t RefreshEventSources() override;                              // 36
  int32_t SetAuxValue(int32_t output, int32_t on) override;            // 59
  int32_t RefreshIOSources() override;                                 // 61
  int32_t OnStreamEvent(const uint8_t* data, int32_t length, uint32_t timeLo, uint32_t timeHi,
                        NC_Word reserved, int32_t type) override;      // 65
  int32_t Stop() override;                                             // 39
  int32_t PanTilt(int32_t pan, int32_t tilt) override;                 // 41
  int32_t Zoom(int32_t type, int32_t speed) override;                  // 42
  int32_t SetAutoIris(int32_t on) override;                            // 43
  int32_t IncIris(int32_t type, int32_t step) override;                // 44
  int32_t IncFocus(int32_t type, int32_t step) override;               // 46
  int32_t SavePreset(int32_t preset) override;                         // 47
  int32_t GoToPreset(int32_t preset) override;                         // 48
  int32_t SendTalk(int32_t a, const uint8_t* data, uint32_t length) override;  // 62
  int32_t TalkTurnOnOff(int32_t a, int32_t on, TalkInfo* info) override;       // 63
  int32_t PtzTour(int32_t kind, int32_t on, int32_t tour) override;            // 64
  int32_t GetConfiguration(uint8_t* buffer, uint32_t capacity, uint32_t* lengthOut,
                           const char* hashIn, char* hashOut,
                           uint32_t hashCapacity) override;                    // 71
  int32_t SendConfiguration(const uint8_t* buffer, uint32_t length) override;  // 72
  int32_t FirmwareUpgrade(const uint8_t* data, uint32_t length, uint32_t total, int32_t last,
                          int32_t more) override;                                // 73
  // Recordings on the camera (velmora_import.cpp), called by the import
  // worker on its thread.
  int64_t GetCameraTime() override;                                            // 74
  int32_t PrepareImport(int32_t importId, int32_t zero, uint32_t startLo, uint32_t startHi,
                        uint32_t endLo, uint32_t endHi, uint32_t offsetLo, uint32_t offsetHi,
                        int32_t bandwidth, int32_t extra) override;            // 75
  int32_t ImportNext(int32_t importId, int32_t zero, uint32_t startLo, uint32_t startHi,
                     uint32_t endLo, uint32_t endHi, int32_t bandwidth, int32_t extra,
                     uint32_t* bytes) override;                                // 76

  // New operations of the driver (slots 82-84): stopping zoom, focus and
  // iris movements.
  virtual int32_t StopZoom();   // 82
  virtual int32_t StopFocus();  // 83
  virtual int32_t StopIris();   // 84

  // Reads the camera's parameter list into the device information and the
  // image-rotation flag.  NC_SUCCESSFUL, NC_COMMUNICATION_ERROR or
  // NC_WRONG_CREDENTIALS.
  int32_t ReadIdentity();
  // Reads the numbers of physical inputs and relay outputs.
  int32_t ReadIoCounts();

  // Frame callbacks given to the protocol modules: H.264 frames through the
  // wrapper's video callback, "Motion Jpeg" frames as creation value 8.
  static int32_t NC_STDCALL OnH264Frame(const uint8_t* data, int32_t length, NC_Word reserved,
                                        uint32_t timeLo, uint32_t timeHi, NC_Word ignored,
                                        FrameInfo* info, int32_t streamIndex, void* camera);
  static int32_t NC_STDCALL OnMjpegFrame(const uint8_t* data, int32_t length, uint32_t streamIndex,
                                         NC_Word flag, void* camera, int32_t codec);

  uint8_t ModelFamily() const { return m_modelFamily; }
  int32_t InputCount() const { return m_inputCount; }
  int32_t OutputCount() const { return m_outputCount; }
  bool ImageRotated() const { return m_imageRotated; }

 protected:
  // Asks the camera's RTSP server for the stream description and takes the
  // audio back channel's port, codec and rate from it (completes on the I/O
  // worker).
  int32_t ProbeTalkBack();
  // The connection monitor (velmora_conn_monitor.cpp): connects within a
  // bounded time and posts the monitor request; NC_SUCCESSFUL when the
  // request went out, NC_NOT_CONNECTED when the address, the socket or the
  // connect failed.
  int32_t StartConnMonitor();
  // On the poll thread: the tick, when an import video callback is
  // registered and the last monitor activity is more than 3 s old.
  void ConnMonitorTickIfDue();
  void ConnMonitorTick();
  // Completion of every monitor write (on the I/O worker).
  void OnConnMonitorWrite(const boost::system::error_code& ec);

  // The URL of a CGI template with "<IP>" and "<PORT>" filled: ":" and the
  // control port, nothing for port 0.
  std::string CgiUrl(const char* urlTemplate) const;
  // "http://", the IP, ":" and the control port unless it is 0 or 80, then
  // path: the URLs that are joined rather than filled in.
  std::string CameraUrl(const char* path) const;

  void SetModelFamily(uint8_t family) { m_modelFamily = family; }

 private:
  // Closes a plain socket handle that is not -1 and sets it to -1.
  static void CloseHandle(int* socket);
  // Runs fn on the I/O worker, where every handler of the asynchronous
  // sockets runs, as a handler of gate, and waits for it until the deadline;
  // directly when no worker runs.  True when it ran.
  bool RunOnIoWorker(AsyncHandlerGate& gate, std::function<void()> fn,
                     IoWorkerDelay::TimePoint deadline);
  // Last-stream tear-down of the talk-back connection and its reply buffer.
  void CloseTalkBack();
  void CloseAsyncSocketsAndWait();

  // The firmware upgrade (velmora_firmware.cpp).  The preparation request:
  // 0 when the camera is ready, -1 with m_fwUpload.status set otherwise.
  int32_t BeforeUpgrade();
  // A first chunk with no upload running: the preparation, then the upload
  // thread.  0 when the thread runs (or the camera is being quit), else the
  // status that ends the upgrade.  Throws when memory or the thread runs out.
  int32_t StartFirmwareUpgrade(const uint8_t* data, uint32_t length, uint32_t total, bool last);
  void FirmwareUploadThread();
  // The upload's transfer on the upload thread; libcurl's result.
  int32_t RunFirmwareTransfer(void* easy, void* multi);
  static size_t FwUploadReadCallback(char* buffer, size_t size, size_t count, void* state);
  // The restart after a refused image; true without a libcurl error.
  bool RestartCamera();
  // Takes the bytes the transfer is to send next, with the head and tail
  // where they belong, and wakes a paused transfer.
  void StoreFwChunk(const uint8_t* data, uint32_t length, bool head, bool tail);
  void WakeFwTransfer();
  // Joins an earlier upload thread that has made its report, or keeps it
  // for later when this is that thread (a new upgrade from inside the report).
  void ReapFwThread();
  void ReportFwStatus(int32_t status);

  // The event stream: one read into the buffer behind the unfinished
  // record kept from the read before; the parsers of its finished records.
  bool ReadEventStream(const std::string& url, std::vector<char>* buffer, std::size_t* tailLength,
                       int* received);
  void ParseMotionEvents(std::string_view text);
  void ParseIoEvents(std::string_view text);
  void ParseTamperEvents(std::string_view text);
  void CloseEventStream();
  // PTZ and lens requests (velmora_ptz.cpp).  Callers hold m_ptzMutex.
  void CheckPtzSocketAge();
  int32_t SendPtzRequest(const std::string& url);
  int32_t SendPanTiltLocked(int32_t pan, int32_t tilt);
  int32_t StopZoomLocked();
  int32_t StopFocusLocked();
  int32_t StopIrisLocked();

  // Talk-back (velmora_talk.cpp).  Socket work runs on the I/O worker.
  void SendDescribe(uint32_t generation, std::shared_ptr<const std::string> request);
  void OnDescribeSent(uint32_t generation, const boost::system::error_code& ec);
  void OnDescribeReply(uint32_t generation, const boost::system::error_code& ec, std::size_t n);
  void SetTalkCodec(const std::string& name);
  int32_t StartTalk();
  void SendTalkHeader(uint32_t generation);
  void OnTalkHeaderWritten(uint32_t generation, const boost::system::error_code& ec);
  void OnTalkDataWritten(uint32_t generation, const boost::system::error_code& ec);
  int32_t StopTalk();
  // Opens m_talkSocket and connects it to the camera at port within a bounded
  // time; a socket that did not connect is closed again.
  // onConnected runs on the worker with the new connection's generation.
  enum class TalkConnect { Connected, Unusable, Failed };
  TalkConnect ConnectTalkSocket(uint16_t port, std::function<void(uint32_t)> onConnected);
  // On the worker: ends the talk-back connection of any generation (its
  // completions then change nothing) and drops the queued audio.
  void CloseTalkSocketOnWorker();
  void StartNextTalkWrite(uint32_t generation);
  void EndProbe(uint32_t generation);

  // The import's camera side (velmora_import.cpp).  ListRecordings: 0, or
  // -1 when the list request failed.  SelectRecordings: 0 the window is
  // covered, -2 it reaches past the newest recording, -1 nothing to import.
  int ListRecordings(std::vector<RecordingInfo>& recordings);
  int SelectRecordings(int64_t start, int64_t end, std::vector<int32_t>& selected, int64_t offset);
  // Downloads and delivers (the rest of) one selected file: the import
  // step's results, and 255 when the file has ended.
  int ImportFile(int32_t reserved, uint32_t* bytesOut, int32_t selection, int64_t start,
                 int64_t end);
  // Reads the download's reply header and places the AVI reader at the
  // body: 0, or the step's result 5 or 8 (also when the import is stopped
  // or aborted before the header is complete).
  int ReadDownloadHeader(const std::string& url, const RecordingInfo& recording,
                         const std::function<bool()>& interrupted);
  // Holds the next chunk back while the handed bytes of this call are ahead
  // of what the worker's current bandwidth allows since callStart; false
  // when the import is stopped, aborted or interrupted meanwhile.
  bool WaitForImportBandwidth(int64_t handed, std::chrono::steady_clock::time_point callStart);
  // The stop flag, a missing import worker or its abort flag.
  bool ImportInterrupted() const;
  // After a download read failed: whether the stop, the abort or the
  // interrupt of the camera's requests ended it rather than the camera.
  bool ReadEndedByStop() const;
  // Ends the download connection of the current file.
  void DropDownload();
  // Hands the reader's chunk to the host's import callbacks.
  void DeliverImportVideo(const ImportClbkReg& reg, FrameInfo* frame, int32_t reserved);
  void DeliverImportAudio(const ImportClbkReg& reg, AudioInfo* audio);

  // Connection-monitor socket work, on the I/O worker.
  void OpenConnMonitorOnWorker(const boost::asio::ip::tcp::endpoint& endpoint,
                               std::shared_ptr<const std::string> request,
                               std::shared_ptr<std::promise<bool>> started);
  void WriteConnMonitorKeepAlive();
  void CompleteConnMonitorWrite(uint32_t generation, const boost::system::error_code& ec);
  // Ends the monitor connection of any generation (its completions then
  // change nothing).
  void CloseConnMonitorOnWorker();

  int32_t m_motionAreaCount = 4;
  int32_t m_inputCount = 0;
  int32_t m_outputCount = 0;
  int32_t m_tamperCount = 1;
  int32_t m_eventBackoff = 0;
  int m_eventSocket = -1;
  int32_t m_emptyEventPolls = 0;
  bool m_ioRecountDue = false;
  int32_t m_connectCounter = 5;
  std::vector<uint8_t> m_fwChunk;
  std::vector<RecordingInfo> m_recordings;
  std::vector<int32_t> m_selectedRecordings;
  int32_t m_currentSelection = 0;
  AviReaderState m_aviReader;
  int64_t m_lastVideoTime = 0;
  bool m_videoDone = false;
  bool m_audioDone = false;
  int64_t m_clockOffset = 0;
  int m_importSocket = -1;
  bool m_importHeaderDone = false;
  std::atomic<bool> m_importStop{false};
  boost::thread m_fwThread;
  // An upload thread that started the next upgrade from inside its own
  // report; joined by the next first chunk or the destructor.
  boost::thread m_fwFinishedThread;
  FwUploadState m_fwUpload;
  // Written by the I/O worker, read by host threads: each word whole.
  std::atomic<bool> m_talkReady{false};
  std::unique_ptr<std::vector<uint8_t>> m_talkReply;
  std::atomic<bool> m_talkError{false};
  std::atomic<int32_t> m_talkPort{0};
  std::atomic<int32_t> m_talkCodec{0};
  std::atomic<int32_t> m_talkRate{0};
  std::atomic<uint32_t> m_talkBytes{0};
  boost::asio::ip::tcp::socket m_talkSocket;
  boost::asio::ip::tcp::endpoint m_talkEndpoint;
  std::vector<int32_t> m_motionAreaEnabled;
  std::vector<uint8_t> m_motionGrid;
  int64_t m_lastMaskReport = 0;
  // Serialises the motion-mask messages of streams that both carry metadata:
  // they share the grid and the time of the last report.
  std::mutex m_motionMaskMutex;
  int32_t m_tamperEnabled = 0;
  std::vector<uint8_t> m_eventTail;
  uint8_t m_modelFamily = 0;
  std::atomic<bool> m_fwAbort{false};
  // Shared by the poll, host and I/O worker threads: each read and written whole.
  std::atomic<int64_t> m_connMonitorStamp{0};
  // Written by the identity read, read by the module threads frame by frame.
  std::atomic<bool> m_imageRotated{false};
  boost::asio::ip::tcp::socket m_connMonitorSocket;
  std::atomic<bool> m_connMonitorUp{false};
  char m_ptzReply[100];
  int m_ptzSocket = -1;
  // Where the kept PTZ connection goes: it carries only requests to the
  // same host and port.
  std::string m_ptzSocketHost;
  uint16_t m_ptzSocketPort = 0;
  int64_t m_lastPtzTime = 0;
  int32_t m_lastZoomSpeed = 0;
  int32_t m_lastPanSpeed = 0;
  int32_t m_lastTiltSpeed = 0;
  // One PTZ or lens operation of this camera at a time: they share the kept
  // connection, the reply buffer and the last-request time.
  std::mutex m_ptzMutex;

  // Talk-back connection bookkeeping beyond the flags above.  The generation
  // names the current connection; completions of an older one change
  // nothing.  The header flag covers a POST header still being written, so
  // that audio queues behind it.  Queue and writing flag live on the worker.
  std::atomic<uint32_t> m_talkGeneration{0};
  std::atomic<bool> m_talkHeaderPending{false};
  std::deque<std::shared_ptr<std::vector<uint8_t>>> m_talkQueue;
  // Audio bytes handed over and not yet written (or dropped); shared with
  // the chunks, which may outlive the camera in a handler the worker drops.
  std::shared_ptr<std::atomic<uint64_t>> m_talkQueuedBytes =
      std::make_shared<std::atomic<uint64_t>>(0);
  bool m_talkWriting = false;
  // Bounds the talk-back connect and the wait for the DESCRIBE reply.
  boost::asio::steady_timer m_talkTimer;

  // Connection-monitor bookkeeping beyond the members above, on the worker
  // only: the generation names the current connection, the timer bounds
  // its connect, and one write is in flight at a time.
  boost::asio::steady_timer m_connMonitorTimer;
  uint32_t m_connMonitorGeneration = 0;
  bool m_connMonitorConnecting = false;
  bool m_connMonitorWriting = false;

  // Handlers still owed a run by the talk-back and connection-monitor
  // sockets; every asynchronous operation on them wraps its handler here.
  AsyncHandlerGate m_talkHandlers;
  AsyncHandlerGate m_connMonitorHandlers;
  // Bounds every wait of a host thread for the worker.
  IoWorkerDelay m_ioWorkerDelay;
};

// The RX9 family: the same camera, with its own identity-read delay and
// model rows.
class CVelmoraRX9 : public CVelmoraCamera {
 public:
  CVelmoraRX9(int32_t deviceId, const char* user, const char* password, uint16_t sigPort,
              const char* host);
  ~CVelmoraRX9() override;
};
