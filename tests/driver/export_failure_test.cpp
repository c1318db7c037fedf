// Exports whose work cannot start a thread, in a child process whose user
// may start no more threads: the host gets no device, or the failure
// answer, never an exception it cannot catch, and a poll thread that did
// not start leaves nothing behind.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "NCCommon.h"
#include "driver_host.h"

using drivertest::DriverPlugin;
using drivertest::SimCamera;

namespace {

// Runs in the child; its result is the child's exit code, 0 when all held.
int ThreadStartsFail(const std::string& address, uint16_t port) {
  // Root may start threads whatever the limit says; nobody may not.
  if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 90;
  rlimit allowed{};
  if (getrlimit(RLIMIT_NPROC, &allowed) != 0) return 91;
  // The user runs this process already, so no new thread fits under 1.
  const rlimit none{1, allowed.rlim_max};
  DriverPlugin p;
  if (setrlimit(RLIMIT_NPROC, &none) != 0) return 92;
  // The first camera starts the shared I/O worker.
  if (p.createDevice[0](7, drivertest::kUser, drivertest::kPassword, port, address.c_str()) !=
      nullptr) {
    return 1;
  }
  if (p.createDevice[1](7, drivertest::kUser, drivertest::kPassword, port, address.c_str()) !=
      nullptr) {
    return 2;
  }
  if (setrlimit(RLIMIT_NPROC, &allowed) != 0) return 93;
  testhost::DevHandle dev = p.Create(0, address, port);
  if (dev == nullptr) return 3;
  if (setrlimit(RLIMIT_NPROC, &none) != 0) return 94;
  // The first stream's poll thread.
  if (p.cam.Connect(dev, 0) != NC_INTERNAL_ERROR) return 4;
  if (setrlimit(RLIMIT_NPROC, &allowed) != 0) return 95;
  // Nothing of the failed connect is left: the next one is a first-stream
  // connect with a poll thread of its own, and Quit joins it.
  if (p.cam.Connect(dev, 0) != NC_SUCCESSFUL) return 5;
  if (p.cam.Disconnect(dev, 0) != NC_SUCCESSFUL) return 6;
  p.cam.Quit(dev);
  return 0;
}

// The child learns the camera's address through a pipe: it is forked before
// the camera starts its threads, since a child forked from a process with
// threads may find a lock held for ever by a thread it does not have.
bool ReadCameraAddress(int fd, std::string* address, uint16_t* port) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 30000) != 1) return false;
  char text[64] = {};
  const ssize_t n = read(fd, text, sizeof text - 1);
  if (n <= 0) return false;
  char host[32] = {};
  unsigned value = 0;
  if (std::sscanf(text, "%31s %u", host, &value) != 2 || value > 65535) return false;
  *address = host;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

TEST(ExportFailures, NoThreadForTheIoWorkerOrThePollThread) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    close(fds[1]);
    std::string address;
    uint16_t port = 0;
    _exit(ReadCameraAddress(fds[0], &address, &port) ? ThreadStartsFail(address, port) : 96);
  }
  close(fds[0]);
  // The camera runs in this process, so that its threads do not count.
  SimCamera sim(camsim::Kv7CameraState(), camsim::AuthMode::None);
  const std::string line = sim.address() + " " + std::to_string(sim.port()) + "\n";
  ASSERT_EQ(write(fds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  close(fds[1]);
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t done = 0;
  while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the child did not finish";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed (see ThreadStartsFail)";
}
