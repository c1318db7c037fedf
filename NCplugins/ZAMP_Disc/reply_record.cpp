/*
 * Fills one host record in a single pass over a reply's items, each known type writing its own
 * fields. Defaults that differ from a plain reset go in before the pass, so an item that is absent
 * or too short leaves them standing. The class rules run after the pass, because they need the
 * class that the model item looks up and override values other items may have set.
 */
#include "reply_record.h"

#include <bitset>
#include <string>

#include "NCCommon.h"
#include "datagram_reader.h"
#include "mac_text.h"
#include "text_rules.h"

namespace zamp {
namespace {

constexpr std::size_t kInfoTextMax = 100;
constexpr std::size_t kShortNameMax = 15;
constexpr std::size_t kLongTextMax = 64;

// The first min(length, limit) bytes up to a zero byte, printable bytes only.
std::string TlvText(const TlvItem& item, std::size_t limit) {
  // The value need not end in a zero byte, so the scan is bounded by both the item's length and
  // the limit. Control bytes go after the cut: 20 bytes with a limit of 15 give 15 or fewer
  // characters.
  std::size_t n = 0;
  const std::size_t max = item.length < limit ? item.length : limit;
  while (n < max && item.value[n] != 0) ++n;
  std::string text(reinterpret_cast<const char*>(item.value), n);
  remove_control_chars(text);
  return text;
}

template <std::size_t N>
void Store(char (&field)[N], const std::string& text) {
  StoreFieldText(field, text.data(), text.size());
}

// Reads 20 bytes, so the caller checks the length first. A second address item overwrites the
// first, as only the first slot is used.
void ReadAddress(const TlvItem& item, DiscDeviceInfo* r) {
  const uint8_t* v = item.value;
  DiscInterface& itf = r->interfaces[0];
  DiscAddress& addr = itf.addresses[0];
  Store(itf.mac, FormatMac(v));
  const unsigned bits = std::bitset<32>(ReadLe32(v + 12)).count();
  Store(addr.address, DottedAddress(v + 8) + "/" + std::to_string(bits));
  Store(addr.gateway, DottedAddress(v + 16));
  addr.ip_version = 4;
  r->interface_count = 1;
}

void ReadModel(const TlvItem& item, const ModelTable& table, DiscDeviceInfo* r) {
  const uint16_t modelno = ReadLe16(item.value);
  const uint16_t sub_modelno = ReadLe16(item.value + 2);
  std::string sub_model, setup_page;
  bool https = false, proxy = false, blink = false;
  uint32_t class_index = 0;
  if (!find_model(table, modelno, sub_modelno, &sub_model, &setup_page, &https, &proxy, &class_index,
                  &blink)) {
    // An unknown model leaves the record's model fields untouched, its numbers included.
    return;
  }
  r->modelno = modelno;
  r->sub_modelno = sub_modelno;
  Store(r->model_name, sub_model);
  Store(r->setup_page, setup_page);
  r->class_index = class_index;
  r->setup_is_https = https;
  r->proxy_has_2_port = proxy;
  r->set_blink = blink;
}

// Each DNS item takes the first empty slot; once the slots are full, further items are ignored.
void ReadDns(const TlvItem& item, DiscDeviceInfo* r) {
  for (auto& dns : r->dns) {
    if (dns[0] == '\0') {
      Store(dns, DottedAddress(item.value));
      return;
    }
  }
}

// For class DC_NVR_VMS, model 6 with sub-model 7 gets class_flag_b 1 and keeps its addr_cfg_mode,
// while model 0x100 gets 0 for class_flag_b, addr_cfg_mode and class_flag_a.
void ApplyClassRules(DiscDeviceInfo* r) {
  const uint32_t c = r->class_index;
  const int32_t m = r->modelno;
  const int32_t s = r->sub_modelno;
  if (c == DC_NVR_VMS) {
    r->set_blink = 0;
    r->class_flag_b = 0;
    if (m == 6) {
      if (s >= 6 && s <= 9) r->class_flag_b = 1;
    } else {
      r->addr_cfg_mode = 0;
      if (m == 0x100 || m == 0x101) r->class_flag_a = 0;
    }
  }
  if (c == DC_IO_BOARD) {
    // Replaces whatever an address mode item stored during the pass.
    r->addr_cfg_mode = 1;
    r->interfaces[0].addresses[0].address_mode = -1;
    r->class_flag_b = 0;
  }
  if (c == DC_MONITOR) {
    r->addr_cfg_mode = 0;
    r->class_flag_b = 0;
    r->class_flag_a = 0;
  }
  r->class_flag_c = (m == 0 || m == 6) ? 1 : 0;
}

}  // namespace

void BuildRecordFromReply(const uint8_t* data, std::size_t size, uint32_t count, const ModelTable& table,
                          DiscDeviceInfo* r) {
  r->reset();
  r->addr_cfg_mode = 1;
  r->set_blink = 0;
  r->class_flag_b = 1;
  bool longName = false;

  ForEachTlv(data, size, count, [&](const TlvItem& item) {
    switch (item.type) {
      case TLV_INFO_TEXT:
        Store(r->info_text, TlvText(item, kInfoTextMax));
        break;
      case TLV_NAME:
        // The long name wins whichever of the two items comes first.
        if (!longName) Store(r->device_name, TlvText(item, kShortNameMax));
        break;
      case TLV_LONG_NAME:
        // An overlong name is dropped whole, not cut, so the short name still counts.
        if (item.length <= kLongTextMax) {
          Store(r->device_name, TlvText(item, kLongTextMax));
          r->long_name_flag_1 = 1;
          r->long_name_flag_2 = 1;
          longName = true;
        }
        break;
      case TLV_LABEL_TEXT:
        if (item.length <= kLongTextMax) Store(r->label_text, TlvText(item, kLongTextMax));
        break;
      // Items of a fixed layout that are shorter than it are skipped.
      case TLV_ADDRESS:
        if (item.length >= kAddressLength) ReadAddress(item, r);
        break;
      case TLV_ADDRESS_MODE:
        if (item.length >= kAddressModeLength) {
          const uint8_t flags = item.value[1];
          // With both flags set, kModeFlag1 decides and the mode is 1.
          r->interfaces[0].addresses[0].address_mode =
              (flags & kModeFlag1) ? 1 : (flags & kModeFlag2) ? 2 : 0;
          r->addr_cfg_mode = 2;
        }
        break;
      case TLV_MODEL:
        if (item.length >= kModelLength) ReadModel(item, table, r);
        break;
      case TLV_DNS:
        if (item.length >= kDnsLength) ReadDns(item, r);
        break;
      case TLV_WORD_TRIPLE:
        if (item.length >= kWordTripleLength) {
          r->triple_a = ReadLe16(item.value);
          r->triple_b = ReadLe16(item.value + 4);
          r->triple_c = ReadLe16(item.value + 6);
        }
        break;
      case TLV_DWORD_VALUE:
        if (item.length >= kDwordValueLength) r->dword_value = static_cast<int32_t>(ReadLe32(item.value));
        break;
      default:
        break;  // not ours, or never read (login, blink)
    }
  });

  // Without an accepted long name the limit is that of the short name, kShortNameMax.
  if (!longName) r->max_name_length = 15;
  Store(r->vendor, std::string("Orvilant"));
  Store(r->protocol_name, std::string("ZAMP"));
  ApplyClassRules(r);
}

}  // namespace zamp
