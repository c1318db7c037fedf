/*
 * Takes a form body apart by stepping from one boundary to the next. ParseMultipartForm gets the
 * boundary from FormBoundary, then reads in turn a part's head, through ParsePartHead, and its
 * content, copied byte for byte. HeaderParams serves both the content type of the request and the
 * disposition of a part, so quotes and key case are treated alike in both. The first error ends
 * the parse, and parts read before it stay in *parts.
 */
#include "camsim/multipart_form.h"

#include <cctype>
#include <utility>

namespace camsim {
namespace {

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") + 1 - first);
}

// "value; key=value; key=\"quoted\"": the leading value and the parameters,
// keys in lower case.
std::vector<std::pair<std::string, std::string>> HeaderParams(const std::string& value) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t at = 0;
  // The <= gives an empty value one item with an empty key, and a trailing semicolon does the
  // same.
  while (at <= value.size()) {
    size_t end = at;
    bool quoted = false;
    // A semicolon inside quotes does not end the item, so filename="a;b.txt" stays whole.
    while (end < value.size() && (quoted || value[end] != ';')) {
      if (value[end] == '"') quoted = !quoted;
      ++end;
    }
    const std::string item = Trim(value.substr(at, end - at));
    const size_t eq = item.find('=');
    if (eq == std::string::npos) {
      out.emplace_back(Lower(item), "");
    } else {
      std::string v = Trim(item.substr(eq + 1));
      // The length test keeps a single quote character from being taken for a pair.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      out.emplace_back(Lower(Trim(item.substr(0, eq))), v);
    }
    at = end + 1;
  }
  return out;
}

bool ParsePartHead(const std::string& head, FormPart* part, std::string* problem) {
  bool disposition = false;
  size_t at = 0;
  while (at < head.size()) {
    size_t end = head.find("\r\n", at);
    // The head arrives without its closing blank line, so the last line has no line end of its
    // own.
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(at, end - at);
    at = end + 2;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
      *problem = "part header line without a colon: " + line;
      return false;
    }
    const std::string name = Lower(Trim(line.substr(0, colon)));
    const std::string value = Trim(line.substr(colon + 1));
    if (name == "content-type") {
      part->type = value;
    } else if (name == "content-disposition") {
      const auto params = HeaderParams(value);
      if (params.empty() || params[0].first != "form-data") {
        *problem = "part disposition is not form-data: " + value;
        return false;
      }
      disposition = true;
      // Item 0 is the form-data word itself. When a parameter is repeated the last one wins,
      // whereas FormBoundary takes the first.
      for (size_t i = 1; i < params.size(); ++i) {
        if (params[i].first == "name") part->name = params[i].second;
        if (params[i].first == "filename") {
          // The flag tells an empty filename="" from a disposition without one.
          part->hasFileName = true;
          part->fileName = params[i].second;
        }
      }
    }
  }
  if (!disposition) *problem = "part without a Content-Disposition";
  return disposition;
}

}  // namespace

std::string FormBoundary(const std::string& contentType) {
  const auto params = HeaderParams(contentType);
  if (params.empty() || params[0].first != "multipart/form-data") return "";
  for (size_t i = 1; i < params.size(); ++i)
    if (params[i].first == "boundary") return params[i].second;
  return "";
}

bool ParseMultipartForm(const std::string& contentType, const std::string& body,
                        std::vector<FormPart>* parts, std::string* problem) {
  parts->clear();
  const std::string boundary = FormBoundary(contentType);
  if (boundary.empty()) {
    *problem = "not a multipart form with a boundary: " + contentType;
    return false;
  }
  const std::string first = "--" + boundary;
  // The line end before a boundary belongs to the delimiter and not to the content: "abc", a line
  // end and the boundary give a part of 3 bytes. The opening boundary has none in front, hence the
  // two strings.
  const std::string delimiter = "\r\n" + first;
  if (body.compare(0, first.size(), first) != 0) {
    *problem = "body does not begin with the boundary";
    return false;
  }
  size_t at = first.size();
  for (;;) {
    // Whatever follows the closing delimiter is ignored.
    if (body.compare(at, 2, "--") == 0) return true;  // the closing delimiter
    if (body.compare(at, 2, "\r\n") != 0) {
      *problem = "boundary not followed by a line end";
      return false;
    }
    at += 2;
    const size_t headEnd = body.find("\r\n\r\n", at);
    if (headEnd == std::string::npos) {
      *problem = "part header without its end";
      return false;
    }
    FormPart part;
    if (!ParsePartHead(body.substr(at, headEnd - at), &part, problem)) return false;
    const size_t dataStart = headEnd + 4;
    // For an empty part the delimiter is found right at dataStart.
    const size_t dataEnd = body.find(delimiter, dataStart);
    if (dataEnd == std::string::npos) {
      *problem = "part without a boundary behind it";
      return false;
    }
    part.bytes = body.substr(dataStart, dataEnd - dataStart);
    parts->push_back(std::move(part));
    // Lands just behind the boundary, the same state in which the loop was entered.
    at = dataEnd + delimiter.size();
  }
}

}  // namespace camsim
