#include "config_replies.h"

#include <boost/algorithm/string/predicate.hpp>

#include <cstdint>

namespace velmora {
namespace {

constexpr std::string_view kContentLength = "Content-Length";

// One header line without its line ending; false at the end of the reply
// (a line without a line feed has not been received whole).
bool NextLine(std::string_view reply, std::size_t* at, std::string_view* line) {
  const std::size_t end = reply.find('\n', *at);
  if (end == std::string_view::npos) return false;
  *line = reply.substr(*at, end - *at);
  if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
  *at = end + 1;
  return true;
}

// "HTTP/<version> 200" and, if anything, a space and the reason behind it.
bool IsOkStatusLine(std::string_view line) {
  if (!boost::algorithm::starts_with(line, "HTTP/")) return false;
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return false;
  const std::string_view code = line.substr(space + 1, 4);
  return code == "200" || code == "200 ";
}

// A decimal byte count with nothing else in it but surrounding blanks.
bool ParseByteCount(std::string_view text, std::size_t* value) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const std::string_view digits = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
  std::size_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::size_t>(c - '0');
    if (v > (SIZE_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

}  // namespace

bool ConfigHashFromReply(std::string_view reply, std::size_t headerLength, std::string* hash) {
  const std::string_view text = reply.substr(0, reply.find('\0'));
  const std::size_t bodyStart = headerLength <= text.size() ? headerLength : 0;
  std::size_t lineEnd = text.find('\n', bodyStart);
  if (lineEnd == std::string_view::npos || text.find("200") == std::string_view::npos) return false;
  // The camera ends the line with CR LF; the CR is no part of the hash (it
  // would otherwise travel into the backup request's query).
  if (lineEnd > bodyStart && text[lineEnd - 1] == '\r') --lineEnd;
  hash->assign(text.substr(bodyStart, lineEnd - bodyStart));
  return true;
}

bool FindBackupBody(std::string_view reply, bool endedByClose, BackupBody* body) {
  std::size_t at = 0;
  std::string_view line;
  if (!NextLine(reply, &at, &line) || !IsOkStatusLine(line)) return false;
  bool lengthKnown = false;
  std::size_t length = 0;
  for (;;) {
    if (!NextLine(reply, &at, &line)) return false;  // the header never ended
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        !boost::algorithm::iequals(line.substr(0, colon), kContentLength))
      continue;
    std::size_t value = 0;
    if (!ParseByteCount(line.substr(colon + 1), &value)) return false;
    // Two lengths that disagree leave the body's end unknown.
    if (lengthKnown && value != length) return false;
    lengthKnown = true;
    length = value;
  }
  const std::size_t received = reply.size() - at;
  if (lengthKnown) {
    if (length > received) return false;
  } else {
    if (!endedByClose) return false;
    length = received;
  }
  body->offset = at;
  body->length = length;
  return true;
}

}  // namespace velmora
