/*
 * Answers a simulated camera's CGI requests from a VelmoraState that can change between requests.
 * Install creates the object and registers one handler per path; the handlers pick their query
 * values with QueryValue and reply in plain text. mu_ guards the state and the restart count. It
 * is not recursive, so a method that holds it must not call another that locks it.
 */
#include "camsim/velmora_cgi.h"

#include <algorithm>

namespace camsim {
namespace {

Reply PlainText(int status, const std::string& body) {
  return Reply::Http(status, body, {{"Content-Type", "text/plain"}});
}

// The order here is the order in which ListText prints the parameters.
ParamList CommonParams(const std::string& model, const std::string& firmware,
                       const std::string& host, const std::string& mac, const std::string& serial) {
  return {
      {"root.Brand.Brand", "Orvilant"},
      {"root.Brand.ProdShortName", model},
      {"root.Properties.Firmware.Version", firmware},
      {"root.Properties.System.SerialNumber", serial},
      {"root.Network.HostName", host},
      {"root.Network.eth0.MACAddress", mac},
      {"root.Image.I0.Appearance.Rotation", "0"},
      {"root.Input.NbrOfInputs", "2"},
      {"root.Output.NbrOfOutputs", "1"},
  };
}

}  // namespace

// Keeps the default configHash of VelmoraState, whereas Rx9CameraState sets its own, so the two
// cameras differ in their hash as well.
VelmoraState Kv7CameraState() {
  VelmoraState s;
  s.params = CommonParams("KV7-2110", "KV7_4.12.3", "kv7-lobby", "00:1A:2B:3C:4D:5E", "KV7A0012345");
  return s;
}

VelmoraState Rx9CameraState() {
  VelmoraState s;
  s.params = CommonParams("RX9-1400W", "RX9_2.0.7", "rx9-yard", "00:1A:2B:3C:4D:9F", "RX9B0067890");
  s.configHash = "9f8e7d6c5b4a";
  return s;
}

// Returns the raw text, with %XX escapes left in place. The first match wins, and a name without
// '=' gives "", just like a missing one. In "/p?action=list&group=Input", at starts at 3,
// "action=list" is passed over, and "group" yields "Input".
std::string QueryValue(const std::string& target, const std::string& name) {
  const size_t q = target.find('?');
  if (q == std::string::npos) return "";
  size_t at = q + 1;
  // An at equal to the size is the empty item behind a final '&'; the next step goes past the size
  // and ends the loop.
  while (at <= target.size()) {
    size_t end = target.find('&', at);
    if (end == std::string::npos) end = target.size();
    const std::string item = target.substr(at, end - at);
    const size_t eq = item.find('=');
    if (item.substr(0, eq) == name) return eq == std::string::npos ? "" : item.substr(eq + 1);
    at = end + 1;
  }
  return "";
}

std::shared_ptr<VelmoraCgi> VelmoraCgi::Install(Camera& camera, VelmoraState state) {
  // The constructor is private, so std::make_shared cannot be used. Each handler holds a shared
  // pointer, which keeps the object alive as long as the handler exists.
  std::shared_ptr<VelmoraCgi> cgi(new VelmoraCgi(std::move(state)));
  camera.SetHandler(kParamPath, [cgi](const Request& r) { return cgi->AnswerParams(r); });
  camera.SetHandler(kRestartPath, [cgi](const Request&) { return cgi->AnswerRestart(); });
  camera.SetHandler(kHashPath, [cgi](const Request& r) { return cgi->AnswerHash(r); });
  return cgi;
}

// An existing parameter is changed in place and keeps its position in the list; a new one goes to
// the end.
void VelmoraCgi::SetParam(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& p : state_.params) {
    if (p.first == key) {
      p.second = value;
      return;
    }
  }
  state_.params.emplace_back(key, value);
}

// Removes every entry with that key and does nothing when there is none.
void VelmoraCgi::RemoveParam(const std::string& key) {
  std::lock_guard<std::mutex> lock(mu_);
  auto& params = state_.params;
  params.erase(std::remove_if(params.begin(), params.end(),
                              [&](const auto& p) { return p.first == key; }),
               params.end());
}

void VelmoraCgi::SetConfigHash(const std::string& hash) {
  std::lock_guard<std::mutex> lock(mu_);
  state_.configHash = hash;
}

std::string VelmoraCgi::ConfigHash() const {
  std::lock_guard<std::mutex> lock(mu_);
  return state_.configHash;
}

int VelmoraCgi::restartCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return restarts_;
}

std::string VelmoraCgi::ListText(const std::string& group) const {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string prefix = group.empty() ? "" : "root." + group;
  std::string text;
  for (const auto& p : state_.params) {
    // Group "Input" gives the prefix "root.Input", which takes in "root.Input.NbrOfInputs".
    // Comparing with the dot appended keeps out a sibling such as "root.Inputs", and the equality
    // test lets a full name select its single parameter.
    const bool inGroup = prefix.empty() || p.first == prefix ||
                         p.first.compare(0, prefix.size() + 1, prefix + ".") == 0;
    if (inGroup) text += p.first + "=" + p.second + "\n";
  }
  return text;
}

Reply VelmoraCgi::AnswerParams(const Request& request) const {
  if (QueryValue(request.target, "action") != "list") return PlainText(400, "Bad request\n");
  const std::string group = QueryValue(request.target, "group");
  // ListText takes mu_ itself, so the lock is not held here.
  const std::string text = ListText(group);
  // An unknown group is reported in the body with status 200, so a client has to read the text to
  // notice it.
  if (text.empty()) return PlainText(200, "# Error getting param in group '" + group + "'\n");
  return PlainText(200, text);
}

Reply VelmoraCgi::AnswerRestart() {
  std::lock_guard<std::mutex> lock(mu_);
  // The restart exists only as this count, which restartCount() hands to a test.
  ++restarts_;
  return PlainText(200, "OK\n");
}

Reply VelmoraCgi::AnswerHash(const Request& request) const {
  if (QueryValue(request.target, "action") != "get") return PlainText(400, "Bad request\n");
  std::lock_guard<std::mutex> lock(mu_);
  // Reads state_ directly because mu_ is already held; ConfigHash() would lock it again.
  return PlainText(200, state_.configHash + "\n");
}

}  // namespace camsim
