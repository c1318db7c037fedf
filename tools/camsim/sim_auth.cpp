/*
 * Checks a request's credentials against the configured mode and makes the 401 reply that asks for
 * them. Challenge puts each digest nonce it sends into nonces_, and CheckDigest takes only nonces
 * found there, so a digest client has to be challenged first. Check and Challenge each work on one
 * copy of the configuration, so a Configure in between cannot mix old and new values. The mutex
 * mu_ guards the configuration, the nonces and their counter.
 */
#include "camsim/sim_auth.h"

#include "camsim/sim_codec.h"

#include <map>

namespace camsim {

namespace {

// key=value or key="value" pairs separated by commas.
std::map<std::string, std::string> DigestParameters(const std::string& text) {
  std::map<std::string, std::string> params;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
    const size_t eq = text.find('=', i);
    // Text without a further equals sign ends the parse, as does an unclosed quote; the pairs
    // found so far are kept.
    if (eq == std::string::npos) break;
    const std::string key = text.substr(i, eq - i);
    i = eq + 1;
    std::string value;
    // A quoted value may contain commas, as in uri="/a,b"; an unquoted one ends at the next comma.
    if (i < text.size() && text[i] == '"') {
      const size_t close = text.find('"', i + 1);
      if (close == std::string::npos) break;
      value = text.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      const size_t comma = text.find(',', i);
      value = text.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
      i = comma == std::string::npos ? text.size() : comma;
    }
    // For a repeated key emplace keeps the first value.
    params.emplace(key, value);
  }
  return params;
}

}  // namespace

void Authorizer::Configure(const AuthConfig& config) {
  std::lock_guard<std::mutex> lock(mu_);
  // Nonces handed out earlier stay in nonces_ when the configuration changes.
  config_ = config;
}

AuthConfig Authorizer::config() const {
  std::lock_guard<std::mutex> lock(mu_);
  return config_;
}

bool Authorizer::Check(const Request& request, std::string* problem) {
  const AuthConfig c = config();
  const std::string auth = request.Header("Authorization");
  switch (c.mode) {
    case AuthMode::None:
      return true;
    case AuthMode::Basic:
      if (auth == "Basic " + Base64Of(c.user + ":" + c.password)) return true;
      *problem = auth.empty() ? "no Authorization" : "wrong Basic credentials";
      return false;
    case AuthMode::Digest:
      return CheckDigest(request, c, problem);
  }
  return false;
}

bool Authorizer::CheckDigest(const Request& request, const AuthConfig& c, std::string* problem) {
  const std::string auth = request.Header("Authorization");
  if (auth.compare(0, 7, "Digest ") != 0) {
    *problem = auth.empty() ? "no Authorization" : "not a Digest Authorization";
    return false;
  }
  auto p = DigestParameters(auth.substr(7));
  // Looks before reading, because p[k] would add an empty entry and the later p.count tests could
  // no longer tell absent from empty.
  const auto get = [&p](const char* k) { return p.count(k) ? p[k] : std::string(); };
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!nonces_.count(get("nonce"))) {
      *problem = "nonce not given out";
      return false;
    }
  }
  if (get("username") != c.user) { *problem = "username"; return false; }
  if (get("realm") != c.realm) { *problem = "realm"; return false; }
  // Compared as plain text, so a query string must appear in both.
  if (get("uri") != request.target) { *problem = "uri differs from the request target"; return false; }
  // The opaque value is required only when the challenge carries one; algorithm may be left out
  // altogether.
  if (!c.digest.opaque.empty() && get("opaque") != c.digest.opaque) { *problem = "opaque"; return false; }
  if (p.count("algorithm") && get("algorithm") != "MD5") { *problem = "algorithm"; return false; }

  const std::string ha1 = Md5HexOf(c.user + ":" + c.realm + ":" + c.password);
  const std::string qop = get("qop");
  std::string expected;
  if (c.digest.qop == QopForm::Absent) {
    // Without a qop challenge the hash covers only HA1, the nonce and HA2, so a client that sends
    // qop or nc has used another formula.
    if (p.count("qop") || p.count("nc")) { *problem = "qop or nc without a qop challenge"; return false; }
    expected = Md5HexOf(ha1 + ":" + get("nonce") + ":" + Md5HexOf(request.method + ":" + request.target));
  } else {
    // The value auth-int counts as offered only in the List form, whose challenge names both.
    const bool offered = qop == "auth" || (qop == "auth-int" && c.digest.qop == QopForm::List);
    if (!offered) { *problem = "qop not one offered: " + qop; return false; }
    if (get("nc").empty() || get("cnonce").empty()) { *problem = "nc or cnonce missing"; return false; }
    std::string a2 = request.method + ":" + request.target;
    // With auth-int the hash of the body joins method and target, so a changed body changes the
    // expected response.
    if (qop == "auth-int") a2 += ":" + Md5HexOf(request.body);
    expected = Md5HexOf(ha1 + ":" + get("nonce") + ":" + get("nc") + ":" + get("cnonce") + ":" + qop +
                        ":" + Md5HexOf(a2));
  }
  if (get("response") != expected) { *problem = "response"; return false; }
  return true;
}

Reply Authorizer::Challenge() {
  // Taken before the lock below, since config() locks mu_ itself and a std::mutex must not be
  // locked twice by one thread.
  const AuthConfig c = config();
  if (c.mode == AuthMode::Basic) {
    return Reply::Http(401, "", {{"WWW-Authenticate", "Basic realm=\"" + c.realm + "\""}});
  }
  std::string nonce = c.digest.nonce;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A configured nonce is sent every time; otherwise the counter gives each challenge a new text
    // to hash.
    if (nonce.empty()) nonce = Md5HexOf("camsim nonce " + std::to_string(++counter_));
    nonces_.insert(nonce);
  }
  std::string www = "Digest realm=\"" + c.realm + "\"";
  switch (c.digest.qop) {
    case QopForm::Quoted: www += ", qop=\"auth\""; break;
    case QopForm::List: www += ", qop=\"auth,auth-int\""; break;
    case QopForm::Unquoted: www += ", qop=auth"; break;
    case QopForm::Absent: break;
  }
  www += ", nonce=\"" + nonce + "\"";
  if (!c.digest.opaque.empty()) www += ", opaque=\"" + c.digest.opaque + "\"";
  if (c.digest.algorithm) www += ", algorithm=MD5, stale=FALSE";
  HeaderList headers = {{"WWW-Authenticate", www}, {"Content-Type", "text/html"}};
  // Only connectionClose announces the close in a header; closeSilently ends the connection
  // without saying so.
  if (c.digest.connectionClose) headers.push_back({"Connection", "close"});
  return Reply::Http(401, c.digest.body, headers,
                     c.digest.connectionClose || c.digest.closeSilently ? ReplyEnd::Close : ReplyEnd::KeepAlive,
                     c.digest.statusVersion);
}

}  // namespace camsim
