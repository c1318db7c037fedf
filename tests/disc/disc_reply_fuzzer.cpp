// libFuzzer target over everything the discovery plug-in reads from outside:
// received datagrams (reply reader), the model-table text (CSV reader), and
// the host's identity record (identity response builder).  The first byte
// chooses the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datagram_reader.h"
#include "identity_response.h"
#include "model_table.h"
#include "platform/resources.h"
#include "reply_record.h"

namespace {

const zamp::ModelTable& EmbeddedTable() {
  static const zamp::ModelTable table = [] {
    nc::platform::ResourceView res;
    if (!nc::platform::FindResource(nullptr, "CSVLFILE", 102, &res)) std::abort();
    return zamp::load_model_table(std::string(reinterpret_cast<const char*>(res.data), res.size));
  }();
  return table;
}

template <std::size_t N>
void CheckField(const char (&field)[N], std::size_t maxText) {
  if (strnlen(field, N) > maxText) std::abort();
}

void FuzzReply(const uint8_t* data, std::size_t size) {
  // The datagram in a buffer of its exact size, so any overread is caught.
  std::vector<uint8_t> d(data, data + size);
  zamp::DatagramHeader h;
  if (!zamp::ReadHeader(d.data(), d.size(), &h)) return;
  DiscDeviceInfo r;
  zamp::BuildRecordFromReply(d.data(), d.size(), h.count, EmbeddedTable(), &r);
  CheckField(r.device_name, 64);
  CheckField(r.label_text, 64);
  CheckField(r.dns[0], 15);
  CheckField(r.interfaces[0].mac, 23);
  CheckField(r.interfaces[0].addresses[0].address, 18);
  if (r.interface_count > 1 || r.class_index > 7) std::abort();
}

void FuzzCsv(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const zamp::ModelTable table = zamp::load_model_table(text);
  std::string sub_model, page;
  bool a, b, c;
  uint32_t cls = 0;
  for (const zamp::ModelEntry& e : table) {
    if (!zamp::find_model(table, e.modelno, e.sub_modelno, &sub_model, &page, &a, &b, &cls, &c)) std::abort();
    if (cls > 7) std::abort();
  }
}

void FuzzIdentity(const uint8_t* data, std::size_t size) {
  DiscDeviceInfo id;
  std::memset(&id, 0, sizeof id);
  std::memcpy(&id, data, size < sizeof id ? size : sizeof id);
  const uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // An address the identity can match: its own first entry, up to '/'.
  std::string first(id.interfaces[0].addresses[0].address, strnlen(id.interfaces[0].addresses[0].address, 100));
  first = first.substr(0, first.find('/'));
  for (const std::string& local : {first, std::string("10.0.0.7")}) {
    const std::vector<uint8_t> out = zamp::BuildIdentityResponse(id, local, 0x0700000A, source);
    if (out.size() > 228) std::abort();
    zamp::DatagramHeader h;
    if (!out.empty() && !zamp::ReadHeader(out.data(), out.size(), &h)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0:
      FuzzReply(data + 1, size - 1);
      break;
    case 1:
      FuzzCsv(data + 1, size - 1);
      break;
    default:
      FuzzIdentity(data + 1, size - 1);
      break;
  }
  return 0;
}
