/*
 * Turns the camera's parameter-list replies into the identity shown to the host.
 * ApplyIdentityReply first rules out error pages, then reads one key after another and writes what
 * it finds into an identity kept between calls, so a missing model or firmware leaves the earlier
 * value. The model name also picks the model numbers, which go with the MAC address and host name
 * into the JSON text. Two smaller functions read the input and output counts with the same
 * keep-on-failure rule.
 */
#include "camera_identity.h"

#include "camera_params.h"
#include "model_id_table.h"

#include <cstdio>
#include <cstring>

namespace velmora {
namespace {

// Identity values longer than this are left alone.
constexpr std::size_t kMaxIdentityValue = 200;
// The firmware's placeholder when no serial number was programmed.
constexpr const char kPlaceholderSerial[] = "DR0000A001";

std::string_view UpToNul(std::string_view reply) {
  const std::size_t nul = reply.find('\0');
  return nul == std::string_view::npos ? reply : reply.substr(0, nul);
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

void AppendJsonString(std::string* out, std::string_view value) {
  if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
  for (const char ch : value) {
    // Unsigned, so that bytes from 0x80 up do not count as below 0x20 where char is signed; they
    // pass through unchanged.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '\t': *out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          *out += esc;
        } else {
          *out += static_cast<char>(c);
        }
    }
  }
}

}  // namespace

std::string BuildDeviceDescription(const std::string& mac, const std::string& modelId,
                                   const std::string& subModelId, const std::string& hostName) {
  std::string json = "{\n\"MAC\":\"";
  AppendJsonString(&json, mac);
  json += "\",\n\"ManufacturerId\":\"2\",\n\"ModelId\":\"";
  AppendJsonString(&json, modelId);
  json += "\",\n\"SubModelId\":\"";
  AppendJsonString(&json, subModelId);
  json += "\",\n\"HostName\":\"";
  AppendJsonString(&json, hostName);
  json += "\"\n}";
  return json;
}

NC_Result ApplyIdentityReply(std::string_view rawReply, uint8_t family, CameraIdentity* id) {
  const std::string_view reply = UpToNul(rawReply);
  // Looked for anywhere in the text and before the first write to id, so a failed read leaves the
  // earlier identity whole.
  if (HasParam(reply, "404 Not Found") || HasParam(reply, "# Error getting param in group"))
    return NC_COMMUNICATION_ERROR;
  if (HasParam(reply, "401 Authorization") || HasParam(reply, "401 Unauthorized"))
    return NC_WRONG_CREDENTIALS;

  // Both numbers stay "-1" without a product name and become "1" with one. An RX9 name in a
  // non-zero family raises the model to "2"; a table match replaces the submodel.
  std::string modelId = "-1";
  std::string subModelId = "-1";
  if (auto name = ReadParam(reply, "root.Brand.ProdShortName=", kMaxIdentityValue)) {
    id->model = *name;
    modelId = "1";
    subModelId = "1";
    ModelIdMatch match{};
    if (StartsWith(id->model, "KV7") && family == 0) {
      if (FindModelId(0, id->model, &match)) {
        subModelId = match.subModelId;
        if (match.canonicalName != nullptr) id->model = match.canonicalName;
      }
    } else if (StartsWith(id->model, "RX9") && family != 0) {
      modelId = "2";
      if (FindModelId(1, id->model, &match)) subModelId = match.subModelId;
    }
  }

  if (auto fw = ReadParam(reply, "root.Properties.Firmware.Version=", kMaxIdentityValue)) {
    id->firmware = *fw;
    // Drops the four-character family prefix: "KV7_5.1" is kept as "5.1".
    if (StartsWith(id->firmware, "KV7_") || StartsWith(id->firmware, "RX9_"))
      id->firmware.erase(0, 4);
  }

  const std::string hostName =
      ReadParam(reply, "root.Network.HostName=", kMaxIdentityValue).value_or("");
  const std::string mac =
      ReadParam(reply, "root.Network.eth0.MACAddress=", kMaxIdentityValue).value_or("");

  const char* serialKey = "root.Properties.System.SerialNumber=";
  // An absent key falls back to the MAC address, but a key whose value ReadParam refuses leaves
  // the earlier serial in place.
  if (!HasParam(reply, serialKey)) {
    id->serial = mac;
  } else if (auto serial = ReadParam(reply, serialKey, kMaxIdentityValue)) {
    id->serial = *serial == kPlaceholderSerial ? mac : *serial;
  }

  // Built from this reply alone: a missing MAC address or host name shows as an empty string, not
  // as its earlier value.
  id->info = BuildDeviceDescription(mac, modelId, subModelId, hostName);

  if (auto rotation = ReadParam(reply, "root.Image.I0.Appearance.Rotation=", kMaxIdentityValue))
    id->imageRotated = *rotation == "clockwise" || *rotation == "counterclockwise";
  return NC_SUCCESSFUL;
}

void ApplyInputCountReply(std::string_view reply, int32_t* inputCount) {
  if (auto v = ReadParam(UpToNul(reply), "root.Input.NbrOfInputs="))
    if (auto n = ParseDecimalInt32(*v)) *inputCount = *n;
}

void ApplyOutputCountReply(std::string_view reply, int32_t* outputCount) {
  if (auto v = ReadParam(UpToNul(reply), "root.Output.NbrOfOutputs="))
    if (auto n = ParseDecimalInt32(*v)) *outputCount = *n;
}

}  // namespace velmora
