/*
 * Builds the connection monitor's POST text by filling a path template with the server's name and
 * two limits chosen by the mode.
 */
#include "conn_monitor_request.h"

#include <boost/asio/ip/host_name.hpp>

#include <cstdio>

#include "http/url_template.h"

namespace velmora {

namespace {

constexpr char kDefaultHostname[] = "DefaultHostname";
constexpr char kPathTemplate[] =
    "/cgi-bin/admin/connmonitor.cgi?ServerID=<HOSTNAME>&MTimeout=<MTIMEOUTVALUE>"
    "&MonitorMaxRecordingHours=<MMRHVALUE>";

}  // namespace

std::string ConnMonitorServerId(const std::string& hostName) {
  if (hostName.empty()) return kDefaultHostname;
  std::string id;
  for (const char ch : hostName) {
    // Unsigned, since a negative char would widen to an int and print as more than two hex digits.
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      id += ch;
      continue;
    }
    char escaped[4];
    // Three characters and the NUL fill the array exactly: a space becomes %20.
    std::snprintf(escaped, sizeof escaped, "%%%02X", c);
    id += escaped;
  }
  return id;
}

std::string LocalConnMonitorServerId() {
  boost::system::error_code ec;
  const std::string name = boost::asio::ip::host_name(ec);
  // A failed query is passed on as an empty name, which yields the default.
  return ConnMonitorServerId(ec ? std::string() : name);
}

std::string ConnMonitorRequest(int32_t mode, const std::string& serverId) {
  const bool defaultMode = mode == -1;
  std::string path = kPathTemplate;
  // The values hold no control character: none of the steps can refuse them.
  ReplaceAll(path, "<HOSTNAME>", serverId, path);
  // The host name is already in the path here; its encoding turns "<" into %3C, so it cannot
  // contain a placeholder that these steps would replace.
  ReplaceAll(path, "<MTIMEOUTVALUE>", defaultMode ? "0" : "5", path);
  ReplaceAll(path, "<MMRHVALUE>", defaultMode ? "1" : "12", path);
  return "POST " + path +
         " HTTP/1.1\r\n"
         "Content-Length: 2000000000\r\n"
         "Content-Type: text/plain;\r\n"
         "\r\n";
}

}  // namespace velmora
