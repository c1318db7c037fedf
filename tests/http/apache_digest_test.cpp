// HttpRequestDigest against Apache httpd with mod_auth_digest, started by the
// test on loopback with a configuration and password file of its own.
#include "http/crypto_codec.h"
#include "http/http_client.h"
#include "loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Starts a real Apache as a child process and fetches a digest-protected page from it with
// HttpRequestDigest, so that an independent server judges the computed answers. SetUp writes the
// page, password file and configuration into a temporary directory, forks the server and polls its
// port until it accepts. Get then performs one complete exchange, and TearDown stops the server
// before deleting the directory. The realm goes into both the password hash and the server's
// AuthName, and the two must stay equal or no password would match.
const char* const kApache = "/usr/sbin/apache2";
const char* const kModules = "/usr/lib/apache2/modules";
const char* const kRealm = "KV7 camera";
const char* const kPage = "protected page of the camera\n";

// Makes a plain TCP connection and closes it at once. A loopback port without a listener refuses
// immediately, so polling with this is cheap.
bool Accepts(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0;
  close(fd);
  return ok;
}

void WriteFile(const std::string& path, const std::string& text) {
  // The temporary stream is destroyed at the end of this statement, so the text is written out and
  // the file closed before chmod.
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), 0644);
}

class ApacheDigest : public ::testing::Test {
 protected:
  void SetUp() override {
    // After a skip the test body does not run but TearDown does; pid_ is still -1 and dir_ empty,
    // so it does nothing.
    if (access(kApache, X_OK) != 0 ||
        access((std::string(kModules) + "/mod_auth_digest.so").c_str(), R_OK) != 0) {
      GTEST_SKIP() << "apache2 with mod_auth_digest is not installed";
    }
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/nc_apache_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // mkdtemp creates the directory for its owner only. A server running as www-data has to be
    // able to enter it.
    chmod(dir_.c_str(), 0755);
    mkdir((dir_ + "/htdocs").c_str(), 0755);
    mkdir((dir_ + "/htdocs/cgi-bin").c_str(), 0755);
    WriteFile(dir_ + "/htdocs/cgi-bin/param.txt", kPage);
    // htdigest's format: user:realm:MD5(user:realm:password).
    WriteFile(dir_ + "/htdigest",
              std::string("admin:") + kRealm + ":" + nc::http::Md5Hex(std::string("admin:") + kRealm + ":s3cret pw") + "\n");
    // Chosen before the configuration is built, since the Listen line needs the number.
    port_ = httptest::UnusedLoopbackPort();
    std::string conf;
    for (const char* m : {"mpm_prefork", "authz_core", "authz_user", "authn_core", "authn_file", "auth_digest"}) {
      // For example, "auth_digest" gives the module name auth_digest_module and the file
      // mod_auth_digest.so.
      conf += std::string("LoadModule ") + m + "_module " + kModules + "/mod_" + m + ".so\n";
    }
    // The pid file, mutex, runtime directory and error log are placed in dir_ too, so TearDown
    // removes them with the rest.
    conf += "ServerName 127.0.0.1\n"
            "Listen 127.0.0.1:" + std::to_string(port_) + "\n"
            "ServerRoot " + dir_ + "\n"
            "PidFile " + dir_ + "/httpd.pid\n"
            "DefaultRuntimeDir " + dir_ + "\n"
            "Mutex file:" + dir_ + " default\n"
            "ErrorLog " + dir_ + "/error.log\n"
            "User www-data\nGroup www-data\n"
            "KeepAlive On\n"
            "DocumentRoot " + dir_ + "/htdocs\n"
            "<Directory " + dir_ + "/htdocs>\n"
            "  AuthType Digest\n"
            "  AuthName \"" + kRealm + "\"\n"
            "  AuthDigestProvider file\n"
            "  AuthUserFile " + dir_ + "/htdigest\n"
            "  Require valid-user\n"
            "</Directory>\n";
    WriteFile(dir_ + "/httpd.conf", conf);

    // Kept in a member so that TearDown can stop the child even when a later check in SetUp fails.
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 1);
      dup2(devnull, 2);
      const std::string confPath = dir_ + "/httpd.conf";
      // -X keeps Apache in the foreground as a single process. So pid_ is the server itself, and
      // signals and waitpid act on it directly.
      execl(kApache, kApache, "-X", "-f", confPath.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit skips the exit handlers and stream buffers copied from
      // the test process.
      _exit(127);
    }
    // Up to 100 tries 50 ms apart, so about five seconds for the server to start.
    for (int i = 0; i < 100 && !Accepts(port_); ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // waitpid has already collected the child, so its number must not be signalled or waited
        // for again in TearDown.
        pid_ = -1;
        FAIL() << "apache2 ended at start-up:\n" << ErrorLog();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(Accepts(port_)) << ErrorLog();
  }

  void TearDown() override {
    // The test for a positive value matters: kill with -1 would signal every process the user may
    // signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      bool ended = false;
      // Gives the server about two seconds (100 times 20 ms) to end by itself before SIGKILL.
      for (int i = 0; i < 100 && !ended; ++i) {
        ended = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    if (!dir_.empty()) {
      const std::string cmd = "rm -rf '" + dir_ + "'";
      (void)!std::system(cmd.c_str());
    }
  }

  // Gives an empty string when the log does not exist yet.
  std::string ErrorLog() const {
    std::ifstream in(dir_ + "/error.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  struct Outcome {
    int result;
    std::string reply;
  };
  Outcome Get(const std::string& password, HttpConnMode mode, bool closeBeforeRetry) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/cgi-bin/param.txt?action=list";
    std::vector<char> buffer(8192);
    // Goes in as the room in the buffer and comes back as the length of the reply.
    int length = static_cast<int>(buffer.size());
    int headerLength = 0;
    int socket = -1;
    const int result = HttpRequestDigest(url.c_str(), "admin", password.c_str(), buffer.data(), &length,
                                         &headerLength, &socket, mode, 0, 3000, closeBeforeRetry);
    // A socket handed back is still open and belongs to the caller; -1 means there is none.
    if (socket != -1) close(socket);
    // A length of zero or less gives an empty reply. Converted to size_t, a negative one would
    // become a huge count.
    return {result, std::string(buffer.data(), length > 0 ? static_cast<size_t>(length) : 0)};
  }

  std::string dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

TEST_F(ApacheDigest, RightCredentialsGetTheProtectedPage) {
  for (HttpConnMode mode : {HTTP_CLOSE, HTTP_KEEPALIVE}) {
    // Covers answering the challenge on the connection it came on and on a new one, in both
    // connection modes.
    for (bool closeBeforeRetry : {false, true}) {
      SCOPED_TRACE(std::to_string(mode) + (closeBeforeRetry ? " new connection" : " kept connection"));
      const Outcome o = Get("s3cret pw", mode, closeBeforeRetry);
      EXPECT_NE(o.result, 0);
      // The reply starts with its status line, and "HTTP/1.1 200 OK" is 15 characters long.
      EXPECT_EQ(o.reply.compare(0, 15, "HTTP/1.1 200 OK"), 0) << o.reply << ErrorLog();
      EXPECT_NE(o.reply.find(kPage), std::string::npos);
    }
  }
}

TEST_F(ApacheDigest, WrongCredentialsAreRefused) {
  // The last value is the right password without its final character, which would be accepted if
  // the end were lost on the way into the hash.
  for (const char* password : {"wrong", "", "s3cret p"}) {
    SCOPED_TRACE(password);
    const Outcome o = Get(password, HTTP_CLOSE, false);
    // Only the reply is judged here: the answer to the second, authorized attempt must again be a
    // 401, and without the page.
    EXPECT_EQ(o.reply.compare(0, 12, "HTTP/1.1 401"), 0) << o.reply;
    EXPECT_EQ(o.reply.find(kPage), std::string::npos);
  }
}

}  // namespace
