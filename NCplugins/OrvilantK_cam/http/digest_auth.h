// Digest authorization (RFC 2617) for a request that a camera answered with
// a Digest challenge: the challenge's parameters, the client nonce, the
// response digest and the "Authorization: Digest" line.
#pragma once

#include <cstdint>
#include <string>

// Takes realm, qop, nonce, algorithm, opaque and stale out of the camera's 401
// reply.  Each key is found by its first occurrence anywhere in the text; a
// quoted value runs to the next quote, an unquoted one to the next comma
// further on.  A parameter that is not found leaves its argument unchanged; a
// null challenge changes nothing.
void ParseDigestChallenge(std::string& realm, std::string& qop, std::string& nonce,
                          std::string& algorithm, std::string& opaque, std::string& stale,
                          const char* challenge);

// The client nonce for the nonce, from the current time: 44 Base64 characters.
void MakeDigestCnonce(std::string& cnonce, const std::string& nonce);

// The 32-digit response digest.  Algorithm "" or "MD5" and qop "", "auth" or
// "auth-int" are understood; any other value empties the text it governs.
void CalcDigestResponse(std::string& response, const char* user, const char* password,
                        const char* method, const char* uri, const std::string& realm,
                        const std::string& qop, const std::string& nonce,
                        const std::string& algorithm, const std::string& cnonce);

// Appends " HTTP/1.0\r\n" and the "Authorization: Digest ...\r\n" line
// answering the challenge to the request text.  The host goes in the
// request's one "Host: " line: servers refuse a request with two.
void BuildDigestAuthorization(std::string& request, const char* user, const char* password,
                              const char* method, const char* uri, const char* challenge);

namespace nc::http {

// The nonce count of every request: each one is the nonce's first use.
constexpr const char* kDigestNonceCount = "00000001";

// MakeDigestCnonce for a given time in seconds since 1970.
void MakeDigestCnonceAt(std::string& cnonce, const std::string& nonce, uint32_t unixSeconds);

// BuildDigestAuthorization with the client nonce made for a given time.
void BuildDigestAuthorizationAt(std::string& request, const char* user, const char* password,
                                const char* method, const char* uri, const char* challenge,
                                uint32_t unixSeconds);

// The qop the client answers with: from a list of options ("auth,auth-int")
// it picks "auth", else "auth-int"; a single value is kept as offered.
std::string ChooseDigestQop(const std::string& offered);

}  // namespace nc::http
