// The network rule of the discovery tests, checked at run time: a test that
// sends datagrams runs only inside the namespaces that netns_run made, where
// the only links are lo and the veth pair between host and device side.
#pragma once

#include <string>

namespace discsim {

constexpr const char* kHostIp = "10.77.0.1";
constexpr const char* kDeviceIp = "10.77.0.2";
constexpr const char* kHostLink = "ncd0";
constexpr const char* kDeviceLink = "ncs0";
// Further addresses of the host side, on the same link.
constexpr const char* kHostIp2 = "10.77.0.11";
constexpr const char* kHostIp3 = "10.77.0.12";
// Configured nowhere in the namespaces.
constexpr const char* kAbsentIp = "10.77.0.9";

// True when this process's namespace has exactly lo and the host veth with
// 10.77.0.1 and the device namespace is given; otherwise *why says what is
// missing and nothing may be sent.
bool InsideTestNamespaces(std::string* why);

// A UDP socket created inside the device namespace, or -1.  The socket stays
// in that namespace whichever thread uses it.
int DeviceSideUdpSocket();

// Host-order helpers for the test addresses, network order.
unsigned int Ip(const char* dotted);

}  // namespace discsim
