// The connection monitor's request text and the server name in its query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conn_monitor_request.h"

TEST(ConnMonitorRequest, ModeGivesTheQueryValuesAndTheHeaderIsExact) {
  EXPECT_EQ(velmora::ConnMonitorRequest(-1, "nvr1"),
            "POST /cgi-bin/admin/connmonitor.cgi?ServerID=nvr1&MTimeout=0&MonitorMaxRecordingHours=1"
            " HTTP/1.1\r\nContent-Length: 2000000000\r\nContent-Type: text/plain;\r\n\r\n");
  // Two different values, 0 and 7, must give identical text, so the -1 text above is the one that
  // differs: timeout 5 instead of 0 and 12 hours instead of 1.
  for (int32_t mode : {0, 7}) {
    EXPECT_EQ(velmora::ConnMonitorRequest(mode, "nvr1"),
              "POST /cgi-bin/admin/connmonitor.cgi?ServerID=nvr1&MTimeout=5&"
              "MonitorMaxRecordingHours=12 HTTP/1.1\r\nContent-Length: 2000000000\r\n"
              "Content-Type: text/plain;\r\n\r\n");
  }
  // Building the string from pointer and length checks the length constant too: it must be 12, the
  // ten visible characters plus CR and LF.
  EXPECT_EQ(std::string(velmora::kConnMonitorKeepAlive, velmora::kConnMonitorKeepAliveBytes),
            "MTimeout=5\r\n");
}

TEST(ConnMonitorRequest, ServerNameIsPercentEncodedOutsideTheUnreservedSet) {
  struct Case {
    std::string name, id;
  };
  // A percent sign is itself encoded, so "%41+" becomes "%2541%2B" and is not taken for an encoded
  // "A". The explicit length 5 keeps the bytes after the embedded NUL in the name.
  const std::vector<Case> cases = {
      {"nvr-7.site_~A9", "nvr-7.site_~A9"},
      {"a&MTimeout=9", "a%26MTimeout%3D9"},
      {"x y?z#w/", "x%20y%3Fz%23w%2F"},
      {"h\r\nHost: y", "h%0D%0AHost%3A%20y"},
      {"%41+", "%2541%2B"},
      {std::string("\xc3\xa9t\x00\x7f", 5), "%C3%A9t%00%7F"},
      {"", "DefaultHostname"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(velmora::ConnMonitorServerId(c.name), c.id);
  }
}
