// The connection monitor's request: a POST to the camera's connmonitor CGI
// whose query names this server, with a body length that is never reached,
// so that the keep-alive lines can follow in the open body.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// Written into the open request body while the monitor keeps the camera
// recording: 12 bytes.
constexpr char kConnMonitorKeepAlive[] = "MTimeout=5\r\n";
constexpr std::size_t kConnMonitorKeepAliveBytes = sizeof kConnMonitorKeepAlive - 1;

// The server's name as the query carries it: the host name with every byte
// outside the unreserved set (letters, digits, "-", ".", "_", "~")
// percent-encoded, so that no name can add to or end the query or the
// request line; "DefaultHostname" when there is no name to give.
std::string ConnMonitorServerId(const std::string& hostName);

// This computer's name (the system's host-name query) as ConnMonitorServerId
// gives it; "DefaultHostname" when the query fails.
std::string LocalConnMonitorServerId();

// The whole request text for the monitor mode: MTimeout 0 and
// MonitorMaxRecordingHours 1 for mode -1, 5 and 12 otherwise.  No Host line,
// no authorization.
std::string ConnMonitorRequest(int32_t mode, const std::string& serverId);

}  // namespace velmora
