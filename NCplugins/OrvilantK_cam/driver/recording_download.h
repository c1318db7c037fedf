// What the download of one recording needs besides the AVI reader: its URL,
// the end of its reply header, and the host's code for its audio format.
#pragma once

#include <cstdint>
#include <string>

#include "frame/frame_records.h"

namespace velmora {

constexpr const char* kRecordingDatePath = "/cgi-bin/admin/date.cgi?action=get";
constexpr const char* kRecordingListPath = "/cgi-bin/admin/storagemanagement.cgi?action=list";
constexpr const char* kRecordingDownloadPath =
    "/cgi-bin/admin/storagemanagement.cgi?action=download&filename=";

// The download URL of a listed file.  The name comes from the camera's list,
// so every byte outside letters, digits and "-._~/" is percent-encoded: a
// space, "&", "#" or a line break in it can neither change the query nor
// add a header line.
std::string RecordingDownloadUrl(const std::string& ipText, const std::string& fileName);

// bodyOffset (when given) receives the position behind the first
// "\r\n\r\n" of text, 0 without one.  The result is the number of a
// "length: " field (lower case, at most the 10 characters behind it, up to
// "\r\n"), 0 without one.
int ParseContentLength(const char* text, int* bodyOffset);

// The host's audio codec flag of a WAVE format tag; 0 for a tag it has none for.
int32_t AviAudioTagToCodec(uint32_t formatTag);

}  // namespace velmora
