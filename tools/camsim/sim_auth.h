// What a simulated camera asks of a client before it answers: nothing, Basic
// credentials, or a Digest response to a challenge whose form is set here.
#pragma once

#include "camsim/sim_reply.h"
#include "camsim/sim_request.h"

#include <mutex>
#include <set>
#include <string>

namespace camsim {

enum class AuthMode { None, Basic, Digest };

enum class QopForm {
  Quoted,    // qop="auth"
  Absent,    // no qop (RFC 2069 response)
  List,      // qop="auth,auth-int"
  Unquoted,  // qop=auth,
};

struct DigestChallengeForm {
  std::string statusVersion = "HTTP/1.1";  // of the 401 status line
  QopForm qop = QopForm::Quoted;
  bool algorithm = false;         // algorithm=MD5 (unquoted, then a comma)
  std::string opaque;             // opaque="..." when not empty
  bool connectionClose = false;   // "Connection: close" and the camera closes after the 401
  bool closeSilently = false;     // closes after the 401 without saying so
  std::string nonce;              // fixed nonce; empty: a new one for each challenge
  std::string body = "<html><body>401 Unauthorized</body></html>";
};

struct AuthConfig {
  AuthMode mode = AuthMode::None;
  std::string user = "admin";
  std::string password = "secret";
  std::string realm = "camsim";
  DigestChallengeForm digest;
};

// Checks requests against one camera's authorization settings and builds its
// challenges; remembers the nonces it gave out.
class Authorizer {
 public:
  void Configure(const AuthConfig& config);
  AuthConfig config() const;

  // True when the request may be answered; else *problem says why.
  bool Check(const Request& request, std::string* problem);
  // The 401 reply that asks for credentials.
  Reply Challenge();

 private:
  bool CheckDigest(const Request& request, const AuthConfig& c, std::string* problem);

  mutable std::mutex mu_;
  AuthConfig config_;
  std::set<std::string> nonces_;
  unsigned counter_ = 0;
};

}  // namespace camsim
