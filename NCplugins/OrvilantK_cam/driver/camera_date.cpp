#include "camera_date.h"

#include <algorithm>

#include "platform/filetime.h"

namespace velmora {

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian), for any year.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

int32_t MonthFromName(std::string_view name) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int32_t i = 0; i < 12; ++i) {
    if (name == kMonths[i]) return i + 1;
  }
  return 13;
}

int64_t CalendarToFileTime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                           int64_t second) {
  // The month carries into the year; day, hour, minute and second carry by
  // plain arithmetic once the month's first day is known.
  const int64_t months = month - 1;
  year += FloorDiv(months, 12);
  month = months - FloorDiv(months, 12) * 12 + 1;
  const int64_t days = DaysFromCivil(year, month, 1) + day - 1;
  const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  return nc::platform::UnixSecondsToFileTime(seconds);
}

int32_t FieldNumber(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  // A value past the 32-bit range stops there instead of wrapping.
  constexpr int64_t kMax = INT32_MAX;
  int64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = std::min(value * 10 + (field[i] - '0'), kMax);
  }
  return static_cast<int32_t>(negative ? -value : value);
}

int64_t CameraTimeFromDateReply(std::string_view reply) {
  if (reply.find("200 OK") == std::string_view::npos) return 0;
  const size_t o = reply.find("\r\nDate: ");
  // The second is the last field read: it ends 33 characters in.
  if (o == std::string_view::npos || reply.size() < o + 33) return 0;
  const int32_t day = FieldNumber(reply.substr(o + 13, 2));
  const int32_t month = MonthFromName(reply.substr(o + 16, 3));
  const int32_t year = FieldNumber(reply.substr(o + 20, 4));
  const int32_t hour = FieldNumber(reply.substr(o + 25, 2));
  const int32_t minute = FieldNumber(reply.substr(o + 28, 2));
  const int32_t second = FieldNumber(reply.substr(o + 31, 2));
  return CalendarToFileTime(year, month, day, hour, minute, second);
}

}  // namespace velmora
