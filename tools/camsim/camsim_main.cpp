// The camera simulator as a program, for the demo: one simulated camera on a
// loopback address, answering from replies given on the command line, until
// SIGINT or SIGTERM.
//
//   camsim [--address 127.0.0.N] [--port P]... [--auth none|basic|digest]
//          [--user U] [--password P] [--realm R]
//          [--text TARGET=BODY]... [--file TARGET=PATH]...
//
// --text answers TARGET with "200 OK" and BODY; --file sends the bytes of the
// file PATH exactly as they are.  Prints "camsim <address> <port>..." when
// it listens.
#include "camsim/sim_camera.h"

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: camsim [--address 127.0.0.N] [--port P]... [--auth none|basic|digest]\n"
               "              [--user U] [--password P] [--realm R]\n"
               "              [--text TARGET=BODY]... [--file TARGET=PATH]...\n");
  return 2;
}

bool SplitAssignment(const std::string& arg, std::string* target, std::string* value) {
  const size_t eq = arg.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  *target = arg.substr(0, eq);
  *value = arg.substr(eq + 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  camsim::CameraConfig config;
  config.ports.clear();
  std::vector<std::pair<std::string, camsim::Reply>> replies;
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string val = argv[++i];
    std::string target, value;
    if (opt == "--address") {
      config.address = val;
    } else if (opt == "--port") {
      config.ports.push_back(static_cast<uint16_t>(std::stoul(val)));
    } else if (opt == "--auth") {
      if (val == "none") config.auth.mode = camsim::AuthMode::None;
      else if (val == "basic") config.auth.mode = camsim::AuthMode::Basic;
      else if (val == "digest") config.auth.mode = camsim::AuthMode::Digest;
      else return Usage();
    } else if (opt == "--user") {
      config.auth.user = val;
    } else if (opt == "--password") {
      config.auth.password = val;
    } else if (opt == "--realm") {
      config.auth.realm = val;
    } else if (opt == "--text" && SplitAssignment(val, &target, &value)) {
      replies.emplace_back(target, camsim::Reply::Http(200, value, {{"Content-Type", "text/plain"}}));
    } else if (opt == "--file" && SplitAssignment(val, &target, &value)) {
      std::ifstream in(value, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "camsim: cannot read %s\n", value.c_str());
        return 1;
      }
      std::ostringstream bytes;
      bytes << in.rdbuf();
      replies.emplace_back(target, camsim::Reply::Raw(bytes.str()));
    } else {
      return Usage();
    }
  }
  if (config.ports.empty()) config.ports.push_back(0);

  // Block the stop signals before any thread starts, then wait for one.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::unique_ptr<camsim::Camera> camera;
  try {
    camera = camsim::Camera::Start(config);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  for (const auto& r : replies) camera->SetReply(r.first, r.second);
  std::cout << "camsim " << camera->address();
  for (size_t i = 0; i < config.ports.size(); ++i) std::cout << " " << camera->port(i);
  std::cout << std::endl;

  int sig = 0;
  sigwait(&stop, &sig);
  camera->Stop();
  return 0;
}
