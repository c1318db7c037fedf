// The exact request bytes the cameras expect, shared by the message and the
// socket tests.
#pragma once

#include <string>

namespace httptest {

// Everything behind the authorization lines; keepAlive adds its line.
inline std::string RequestTail(const std::string& host, bool keepAlive) {
  return std::string("Accept-Language: en\r\n"
                     "Accept-Encoding: gzip, deflate\r\n"
                     "Cache-Control: no-cache\r\n"
                     "Proxy-Connection: Keep-Alive\r\n") +
         (keepAlive ? "Connection: Keep-Alive\r\n" : "") +
         "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt; DTS Agent;)\r\n"
         "Host: " + host + "\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n"
         "Accept: image/gif, image/x-bitmap, image/jpeg, image/pjpeg, application/vnd.ms-powerpoint, "
         "application/vnd.ms-excel, application/msword, application/x-comet, */*\r\n"
         "\r\n";
}

}  // namespace httptest
