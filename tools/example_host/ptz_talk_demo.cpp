/*
 * Steers a connected camera through the plug-in's PTZ exports and prints the requests the
 * simulated camera got for them. It then makes a mu-law tone, turns talk-back on, sends the tone
 * in small chunks at the speed it would play, and compares it with what the talk sink received.
 * Talk-back needs the sink and a successful turn-on; without either the function returns after the
 * PTZ part. The sink is read only after talk has been turned off.
 */
#include "ptz_talk_demo.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "camsim/velmora_ptz_cgi.h"

namespace example {

namespace {

constexpr int kRate = 8000;
// At one byte a sample, 20 ms are 160 bytes, and the three seconds make 150 chunks.
constexpr int kChunkMs = 20;
constexpr int kSeconds = 3;

// G.711 mu-law of one 16-bit sample.
uint8_t MuLaw(int16_t sample) {
  constexpr int kBias = 0x84;
  // The largest magnitude that still fits in 15 bits once the bias is added: 32635 + 132 = 32767.
  constexpr int kClip = 32635;
  // Widened to int so that -32768 can be negated.
  int s = sample;
  const int sign = s < 0 ? 0x80 : 0;
  if (s < 0) s = -s;
  if (s > kClip) s = kClip;
  s += kBias;
  int exponent = 7;
  // Looks for the leading bit from bit 14 (exponent 7) down to bit 7 (exponent 0). The bias of 132
  // makes sure that bit 7 or a higher one is set.
  for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  const int mantissa = (s >> (exponent + 3)) & 0x0F;
  return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

// A 440 Hz tone, mu-law at 8 kHz.
std::vector<uint8_t> Tone(int seconds) {
  std::vector<uint8_t> out(static_cast<size_t>(kRate * seconds));
  // The phase advance per sample in radians: 440 / 8000 is 0.055 of a cycle, so one period takes
  // about 18 samples. The amplitude of 12000 used below stays well within 16 bits.
  const double step = 2.0 * 3.14159265358979 * 440.0 / kRate;
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = MuLaw(static_cast<int16_t>(12000.0 * std::sin(step * static_cast<double>(i))));
  return out;
}

}  // namespace

void DemoPtzAndTalk(const testhost::CamExports& cam, testhost::DevHandle dev, const char* name,
                    camsim::Camera& sim, camsim::TalkSink* sink) {
  // The demo camera asks for Digest on its other CGIs; its PTZ CGIs take
  // the driver's Basic requests.
  for (const char* path : {camsim::kPtzPath, camsim::kPtzConfigPath, camsim::kPtzIrisPath})
    sim.SetPublic(path);
  // Each call is a statement of its own because C++ leaves the evaluation order of function
  // arguments open; made inside the printf, the commands could reach the camera in any order.
  const int32_t first = cam.Move(3, 40, dev);
  const int32_t second = cam.Move(4, 20, dev);
  const int32_t zoom = cam.Zoom(6, 50, dev);
  const int32_t stop = cam.Stop(dev);
  const int32_t preset = cam.GoToPreset(2, dev);
  std::printf("%s PTZ: Move(3, 40) -> %d, Move(4, 20) -> %d, Zoom(6, 50) -> %d, Stop -> %d, "
              "GoToPreset(2) -> %d\n",
              name, first, second, zoom, stop, preset);
  for (const camsim::Request& r : camsim::PtzRequests(sim))
    std::printf("  camera got %s %s on connection %d\n", r.method.c_str(), r.target.c_str(),
                r.connection);
  if (sink == nullptr) {
    std::printf("%s talk-back: no RTSP listener on 554 (run as root), skipped\n", name);
    return;
  }
  // Zeroed, so the codec and rate printed below are defined even if the plug-in fills in nothing.
  TalkInfo info{};
  int32_t on = 9;
  // The probe of the connect completes on the plug-in's I/O worker.
  for (int i = 0; i < 100 && (on = cam.TalkTurnOnOff(0, 1, &info, dev)) == 9; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::printf("%s TalkTurnOnOff(on) -> %d: codec 0x%02x, rate %d\n", name, on, info.codec,
              info.rate);
  if (on != 0) return;
  const std::vector<uint8_t> tone = Tone(kSeconds);
  const size_t chunk = kRate * kChunkMs / 1000;
  int failures = 0;
  auto next = std::chrono::steady_clock::now();
  // Each call passes a full chunk, so the tone's length must stay a multiple of it, as 24000 is of
  // 160; otherwise the last call would read past the end of the vector.
  for (size_t at = 0; at < tone.size(); at += chunk) {
    failures += cam.SendTalk(0, &tone[at], static_cast<uint32_t>(chunk), dev) != 0;
    // Deadlines are counted from the start instead of sleeping 20 ms after each call, so the time
    // spent in SendTalk does not add up to a drift.
    next += std::chrono::milliseconds(kChunkMs);
    std::this_thread::sleep_until(next);
  }
  // Waits for the whole tone before talk is turned off, so that turning it off cannot cut short
  // data still on its way.
  const bool arrived = sink->WaitForBytes(0, camsim::TalkSink::kHeaderBytes + tone.size(), 3000);
  std::printf("%s TalkTurnOnOff(off) -> %d\n", name, cam.TalkTurnOnOff(0, 0, nullptr, dev));
  const auto conns = sink->Connections();
  const size_t got = conns.empty() ? 0 : conns[0].received.size() - camsim::TalkSink::kHeaderBytes;
  // The arrival test comes first, which keeps conns[0] from being read when there was no
  // connection. Comparing up to the end of the data makes surplus bytes count as a mismatch too.
  const bool same =
      arrived && conns[0].received.compare(camsim::TalkSink::kHeaderBytes, std::string::npos,
                                           reinterpret_cast<const char*>(tone.data()),
                                           tone.size()) == 0;
  std::printf("%s talk-back: %d s of 440 Hz tone in %zu chunks, %d refused; the camera received "
              "%zu audio bytes behind the POST header, %s\n",
              name, kSeconds, (tone.size() + chunk - 1) / chunk, failures, got,
              same ? "byte for byte" : "NOT as sent");
}

}  // namespace example
