// A multipart/form-data request body taken apart the way a camera's upload
// CGI reads it, so that a test sees each part exactly as it arrived.
#pragma once

#include <string>
#include <vector>

namespace camsim {

struct FormPart {
  std::string name;          // of its Content-Disposition
  bool hasFileName = false;  // the disposition names a file
  std::string fileName;
  std::string type;          // its Content-Type, "" without one
  std::string bytes;         // its content, exactly
};

// The boundary parameter of a "multipart/form-data" content type, or "" when
// the type is another or names none.
std::string FormBoundary(const std::string& contentType);

// Splits body into its parts; false, with *problem saying why, when the body
// is no complete form of that content type.
bool ParseMultipartForm(const std::string& contentType, const std::string& body,
                        std::vector<FormPart>* parts, std::string* problem);

}  // namespace camsim
