// The camera's date-times: the fields of its HTTP "Date:" header and of its
// recording list, read as UTC whatever the host's time zone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora {

// "Jan" 1 ... "Dec" 12 (exact case); any other text 13.
int32_t MonthFromName(std::string_view name);

// The FILETIME of a calendar date-time read as UTC.  Fields out of range
// carry into the next larger unit (month 13 is January of the year after,
// second 60 the next minute), as a calendar normalisation does.
int64_t CalendarToFileTime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                           int64_t second);

// A fixed-width number field the way the C library's atoi reads it, but
// never past the field: leading blanks and one sign, then digits up to the
// first other character; 0 without digits, and a value beyond the 32-bit
// range held at its bound.
int32_t FieldNumber(std::string_view field);

// The camera's clock from its reply to the date request: the first
// "\r\nDate: " header of a reply that holds "200 OK", in the standard HTTP
// date layout (weekday, zone and separators not examined).  0 when the
// reply has neither, or ends inside the date.
int64_t CameraTimeFromDateReply(std::string_view reply);

}  // namespace velmora
