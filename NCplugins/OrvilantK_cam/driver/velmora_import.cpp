// Recordings kept on the camera and their import: the camera's clock, the
// list of its recordings and the choice of those in the window, then file
// by file the download, parsed by the AVI reader while it arrives, with
// every frame and audio block of the window handed to the host.  All of it
// runs on the import worker's thread.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "avi_download_source.h"
#include "avi_reader.h"
#include "camera_date.h"
#include "cgi_request.h"
#include "frame/import_thread.h"
#include "http/request_interrupt.h"
#include "platform/filetime.h"
#include "recording_download.h"
#include "recording_list.h"
#include "velmora_camera.h"

namespace {

constexpr int kDateReplyBytes = 400;
constexpr int kListReplyBytes = 1048576;
constexpr int kImportReadTimeoutMs = 2000;
// The reply header comes in one read of this many bytes, then byte by byte,
// in at most kHeaderReads reads: it may hold at most 1,199 bytes.
constexpr int kHeaderFirstRead = 200;
constexpr int kHeaderReads = 1000;
// A frame handed over this long or longer before the window end means the
// camera did not have the window's end.
constexpr int64_t kEndMissingGap = 2 * kFileTimeSecond;
// How often a chunk held back for the bandwidth looks again at the
// bandwidth, the abort and the stop flag.
constexpr int64_t kBandwidthRecheckMs = 20;
// Results of ImportFile besides the step's own.
constexpr int kFileEnded = 255;
constexpr int kReadFailed = 5;
constexpr int kFileRefused = 7;
constexpr int kNoChunk = 8;

constexpr int32_t kChunkVideo = 1;
constexpr int32_t kChunkAudio = 2;

bool IsH264KeyNal(int32_t nalType) { return nalType == 5 || nalType == 7 || nalType == 8; }

}  // namespace

int64_t CVelmoraCamera::GetCameraTime() {
  velmora::CgiReply reply;
  if (!velmora::CgiGet("http://" + IpText() + velmora::kRecordingDatePath, m_user, m_password,
                       kDateReplyBytes, 0, kImportReadTimeoutMs, &reply)) {
    return 0;
  }
  return velmora::CameraTimeFromDateReply(reply.Bytes());
}

int CVelmoraCamera::ListRecordings(std::vector<RecordingInfo>& recordings) {
  velmora::CgiReply reply;
  if (!velmora::CgiGet("http://" + IpText() + velmora::kRecordingListPath, m_user, m_password,
                       kListReplyBytes, 0, kImportReadTimeoutMs, &reply)) {
    return -1;
  }
  velmora::ParseRecordingList(reply.Bytes(), static_cast<size_t>(reply.headerLength), &recordings);
  // Equal starts keep no particular order.
  std::sort(recordings.begin(), recordings.end(), velmora::RecordingStartLess);
  return 0;
}

int CVelmoraCamera::SelectRecordings(int64_t start, int64_t end, std::vector<int32_t>& selected,
                                     int64_t offset) {
  const int64_t cameraNow = GetSystemFileTime() + offset;
  switch (velmora::SelectRecordingWindow(m_recordings, start, end, cameraNow, &selected)) {
    case velmora::WindowCover::Covered: return 0;
    case velmora::WindowCover::PastNewest: return -2;
    case velmora::WindowCover::Nothing: break;
  }
  return -1;
}

int32_t CVelmoraCamera::PrepareImport(int32_t, int32_t, uint32_t startLo, uint32_t startHi,
                                      uint32_t endLo, uint32_t endHi, uint32_t offsetLo,
                                      uint32_t offsetHi, int32_t, int32_t) {
  using nc::platform::FileTimeFromWords;
  DropDownload();
  m_importStop = false;
  m_currentSelection = 0;
  m_recordings.clear();
  m_selectedRecordings.clear();
  // This import's end check looks at this import's frames only.
  m_lastVideoTime = 0;
  if (ListRecordings(m_recordings) == -1) return 3;
  const int64_t offset = FileTimeFromWords(offsetLo, offsetHi);
  const int r = SelectRecordings(FileTimeFromWords(startLo, startHi),
                                 FileTimeFromWords(endLo, endHi), m_selectedRecordings, offset);
  if (r == -1) return 2;
  if (r == -2) return 9;
  m_clockOffset = offset;
  return 1;
}

int32_t CVelmoraCamera::ImportNext(int32_t, int32_t reserved, uint32_t startLo, uint32_t startHi,
                                   uint32_t endLo, uint32_t endHi, int32_t, int32_t,
                                   uint32_t* bytes) {
  using nc::platform::FileTimeFromWords;
  const int64_t end = FileTimeFromWords(endLo, endHi);
  if (m_currentSelection >= static_cast<int32_t>(m_selectedRecordings.size())) {
    using nc::platform::SaturatingAdd;
    return SaturatingAdd(SaturatingAdd(m_lastVideoTime, m_clockOffset), kEndMissingGap) <= end
               ? IMPORT_NEXT_END_MISSING
               : IMPORT_NEXT_DONE;
  }
  const int r =
      ImportFile(reserved, bytes, m_currentSelection, FileTimeFromWords(startLo, startHi), end);
  if (r != kFileEnded) return r;
  ++m_currentSelection;
  return IMPORT_NEXT_FRAME;
}

bool CVelmoraCamera::ImportInterrupted() const {
  if (m_importStop) return true;
  const auto worker = ImportWorker();
  return !worker || worker->m_abort;
}

bool CVelmoraCamera::ReadEndedByStop() const {
  // The camera's requests are interrupted only when the device goes (Quit)
  // or loses its last stream (the last Disconnect, DeviceDisconnect), whose
  // stop flag may follow the interrupt by a moment.
  return ImportInterrupted() || nc::http::RequestInterrupted();
}

void CVelmoraCamera::DropDownload() {
  CloseHandle(&m_importSocket);
  m_importHeaderDone = false;
}

int CVelmoraCamera::ReadDownloadHeader(const std::string& url, const RecordingInfo& recording,
                                       const velmora::AviReadInterrupted& interrupted) {
  std::vector<char> buffer(1024, 0);
  std::string header;
  int pos = 0;
  int want = kHeaderFirstRead;
  for (int reads = 0; reads < kHeaderReads && !ImportInterrupted(); ++reads) {
    if (static_cast<size_t>(pos + want) > buffer.size()) buffer.resize(buffer.size() * 2, 0);
    int count = want;
    if (velmora::ReadExactly(&m_importSocket, url.c_str(), m_user, m_password, buffer.data() + pos,
                             &count, velmora::kAviReadTotalMs, &interrupted) != want) {
      // A read that the stop, the abort or the device's interrupt ended is
      // no failure of the camera's.
      if (ReadEndedByStop()) break;
      return kReadFailed;
    }
    header.append(buffer.data() + pos, strnlen(buffer.data() + pos, static_cast<size_t>(want)));
    pos += want;
    int bodyOffset = 0;
    velmora::ParseContentLength(header.c_str(), &bodyOffset);
    if (bodyOffset != 0) {
      velmora::AviReaderReset(m_aviReader);
      m_aviReader.baseTime = recording.startTime;
      // What came behind the blank line is the start of the file.
      if (bodyOffset < pos) {
        velmora::AviReaderTakeBodyBytes(m_aviReader, buffer.data() + bodyOffset, pos - bodyOffset);
      }
      m_importHeaderDone = true;
      m_videoDone = false;
      m_audioDone = false;
      return 0;
    }
    want = 1;
  }
  DropDownload();
  return kNoChunk;
}

int CVelmoraCamera::ImportFile(int32_t reserved, uint32_t* bytesOut, int32_t selection,
                               int64_t start, int64_t end) {
  const RecordingInfo& recording =
      m_recordings[static_cast<size_t>(m_selectedRecordings[static_cast<size_t>(selection)])];
  const std::string url = velmora::RecordingDownloadUrl(IpText(), recording.fileName);
  const auto callStart = std::chrono::steady_clock::now();
  const velmora::AviReadInterrupted interrupted = [this] { return ImportInterrupted(); };
  if (!m_importHeaderDone) {
    const int r = ReadDownloadHeader(url, recording, interrupted);
    if (r != 0) return r;
  }
  FrameInfo frame;
  AudioInfo audio;
  // The bytes handed over in this call: reported to the worker, and held to
  // the bandwidth from the call's start.
  int64_t handed = 0;
  *bytesOut = 0;
  int result = kNoChunk;
  const AviReaderState& chunk = m_aviReader;
  for (;;) {
    if (ImportInterrupted()) {
      // The connection and the reader's place stay for a later call, unless
      // nothing was handled in this one.
      if (result == kNoChunk) DropDownload();
      return result;
    }
    const int read = velmora::AviReadNext(&m_importSocket, url.c_str(), m_user, m_password,
                                          m_aviReader, &interrupted);
    if (read == velmora::kAviError || read == velmora::kAviRefused) {
      DropDownload();
      // A read that the stop, the abort or the device's interrupt ended:
      // the download's place is lost, so a later call of this import finds
      // nothing left (8).
      if (ReadEndedByStop()) return result;
      return read == velmora::kAviError ? kReadFailed : kFileRefused;
    }
    const bool video = chunk.chunkKind == kChunkVideo;
    const bool audioChunk = chunk.chunkKind == kChunkAudio;
    result = IMPORT_NEXT_SKIPPED;
    if (audioChunk || (video && chunk.nalType != 6 && chunk.nalType != 9)) {
      // The durations come from the file's stream headers: any of these
      // may lie beyond the 64-bit range, and stays at its end.
      using nc::platform::SaturatingAdd;
      using nc::platform::SaturatingSub;
      const int64_t span = video ? chunk.videoFrameDuration
                                 : nc::platform::SaturatingMul(chunk.chunkSize,
                                                               chunk.audioUnitDuration);
      if (chunk.audioHeader.length == 0) m_audioDone = true;
      // A time that stayed at the end of the range lies past every window.
      const bool pastEnd =
          chunk.chunkTime == INT64_MAX || SaturatingSub(chunk.chunkTime, span) > end;
      if (video && pastEnd) m_videoDone = true;
      if (audioChunk && pastEnd) m_audioDone = true;
      // Both streams have passed the window end: the import is complete.
      if (m_videoDone && m_audioDone) return IMPORT_NEXT_DONE;
      const bool beforeWindow = SaturatingAdd(chunk.chunkTime, span) < start;
      const bool deliver = video ? !m_videoDone : !m_audioDone;
      if (!beforeWindow && deliver) {
        // The stop, the abort or Quit while the chunk is held back: it is
        // not handed over, and the call ends as interrupted.
        if (handed > 0 && !WaitForImportBandwidth(handed, callStart)) return result;
        const ImportClbkReg reg = ImportRegistration();
        if (video) {
          DeliverImportVideo(reg, &frame, reserved);
        } else {
          DeliverImportAudio(reg, &audio);
        }
        result = IMPORT_NEXT_FRAME;
        handed += chunk.chunkSize;
        *bytesOut = static_cast<uint32_t>(std::min<int64_t>(handed, UINT32_MAX));
      }
    }
    if (read == velmora::kAviChunkLast) {
      velmora::AviReaderReset(m_aviReader);
      DropDownload();
      return kFileEnded;
    }
  }
}

bool CVelmoraCamera::WaitForImportBandwidth(int64_t handed,
                                            std::chrono::steady_clock::time_point callStart) {
  for (;;) {
    if (ImportInterrupted()) return false;
    const auto worker = ImportWorker();
    if (!worker) return false;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - callStart).count();
    // Read afresh on every round: a new bandwidth takes effect at once.
    const int64_t dueMs = ImportPauseMs(handed, elapsed * 10, worker->m_bandwidth);
    if (dueMs <= 0) return true;
    // Quit and the last Disconnect interrupt the sleep; the abort and the
    // stop flag are looked at every round.
    if (!nc::http::InterruptibleSleep(
            static_cast<uint32_t>(std::min<int64_t>(dueMs, kBandwidthRecheckMs)))) {
      return false;
    }
  }
}

void CVelmoraCamera::DeliverImportVideo(const ImportClbkReg& reg, FrameInfo* frame,
                                        int32_t reserved) {
  const AviReaderState& chunk = m_aviReader;
  if (std::strcmp(chunk.videoHeader.fccHandler, "MJPG") == 0) {
    frame->codec = VC_JPEG;
  } else {
    frame->codec = VC_H264;
    frame->keyFrame = IsH264KeyNal(chunk.nalType) ? 1 : 0;
  }
  frame->rate = static_cast<int32_t>(chunk.videoHeader.rate);
  frame->height = static_cast<int32_t>(chunk.mainHeader.height);
  frame->width = static_cast<int32_t>(chunk.mainHeader.width);
  const int64_t time = nc::platform::SaturatingSub(chunk.chunkTime, m_clockOffset);
  m_lastVideoTime = time;
  const ClbkReg<VideoClbk> video = VideoRegistration();
  if (reg.videoFn == nullptr) return;
  CallHost(reg.videoFn, video.context, chunk.chunkData.data(), chunk.chunkSize, 0,
           nc::platform::FileTimeLow(time), nc::platform::FileTimeHigh(time), frame,
           static_cast<NC_Word>(reserved), 0, video.param);
}

void CVelmoraCamera::DeliverImportAudio(const ImportClbkReg& reg, AudioInfo* audio) {
  const AviReaderState& chunk = m_aviReader;
  audio->codec = velmora::AviAudioTagToCodec(chunk.audioFormat.formatTag);
  audio->multiChannel = chunk.audioFormat.channels > 1 ? 1 : 0;
  audio->rate = static_cast<int32_t>(chunk.audioHeader.rate);
  const int64_t time = nc::platform::SaturatingSub(chunk.chunkTime, m_clockOffset);
  const ClbkReg<AudioClbk> registration = AudioRegistration();
  if (reg.audioFn == nullptr) return;
  CallHost(reg.audioFn, registration.context, chunk.chunkData.data(), chunk.chunkSize,
           nc::platform::FileTimeLow(time), nc::platform::FileTimeHigh(time), 0, audio, 0,
           registration.param);
}
