/*
 * Keeps a pool of long-running worker processes, each linked to the server by a Unix
 * sequenced-packet socket pair, and hands each request to one of them instead of starting a
 * process per request. Run takes an idle program off the back of idle_ under mutex_, sends it the
 * call message and waits for its answer or its end within the time limit. It then stops and
 * restarts the program if it failed or is worn, and puts it back. Start and Stop keep each
 * Program's pid, socket and pidfd together and register the process group with running_. mutex_
 * guards only idle_, so sending and waiting happen without the lock.
 */
#include "server/resident_programs.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string_view>

#include "platform/resident_protocol.hpp"

namespace tallibox::server {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for `fd` to become readable, at most `limit`; false when it did not.
bool Readable(int fd, std::chrono::milliseconds limit) {
  // Each wake-up by a signal (EINTR) recomputes the time left, so interrupts do not lengthen the
  // wait; a negative remainder becomes a zero-timeout poll.
  const auto deadline = Clock::now() + limit;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// The resident memory of a process, in bytes; 0 when it cannot be read.
std::size_t ResidentBytes(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  std::size_t size = 0;
  std::size_t resident = 0;
  if (!(statm >> size >> resident)) return 0;
  // statm counts pages, and its second field is the resident ones: 1500 pages of 4096 bytes give
  // 6,144,000 bytes.
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

ResidentPrograms::ResidentPrograms(std::string program, std::vector<std::string> environment,
                                   std::size_t count, ResidentLimits limits,
                                   RunningPrograms* running)
    : program_(std::move(program)),
      environment_(std::move(environment)),
      limits_(limits),
      running_(running),
      idle_(count) {}

ResidentPrograms::~ResidentPrograms() {
  for (Program& program : idle_) Stop(program, false);
}

void ResidentPrograms::StartAll() {
  std::lock_guard lock(mutex_);
  for (Program& program : idle_) {
    if (program.pid == 0) Start(program);
  }
}

bool ResidentPrograms::Start(Program& program) {
  int sockets[2];
  // Sequenced packets keep each call and each answer a single message; close-on-exec keeps these
  // descriptors out of programs started later.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) return false;
  const pid_t pid = StartProgram({program_, std::string(kResidentOption), std::to_string(kResidentSocket)},
                                 environment_, "/dev/null", sockets[1]);
  // The parent closes its copy of the child's end. Then, once the program ends, recv on sockets[0]
  // returns 0 instead of the socket staying open.
  close(sockets[1]);
  if (pid == 0) {
    close(sockets[0]);
    return false;
  }
  // pidfd is -1 when pidfd_open fails; AwaitAnswer then watches only the socket, and Stop skips
  // the gentle wait.
  program = Program{.pid = pid,
                    .socket = sockets[0],
                    .pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0)),
                    .served = 0};
  // When running_ refuses the pid, the group is killed at once, but the Program is still filled in
  // so that a later Stop reaps it.
  if (running_ != nullptr && !running_->Add(pid)) kill(-pid, SIGKILL);  // the server is stopping
  return true;
}

int ResidentPrograms::Stop(Program& program, bool gently) {
  if (program.pid == 0) return -1;
  if (gently) {
    // An idle program ends by itself when its socket ends, closing the database as it goes.
    shutdown(program.socket, SHUT_RDWR);
    // Gives the program at most a second to end by itself before the kill below.
    if (program.pidfd >= 0) Readable(program.pidfd, std::chrono::milliseconds(1000));
  }
  // The program is reaped only after its process group is killed, so that the group cannot
  // pass to another process first.
  kill(-program.pid, SIGKILL);
  kill(program.pid, SIGKILL);
  int status = 0;
  // Retries only when a signal interrupts the wait.
  while (waitpid(program.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (running_ != nullptr) running_->Remove(program.pid);
  close(program.socket);
  if (program.pidfd >= 0) close(program.pidfd);
  program = Program{};
  // A program ended by SIGKILL (signal 9) gives 137; the -1 above means there was nothing to stop.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ResidentPrograms::AwaitAnswer(Program& program, std::chrono::milliseconds limit,
                                   ProgramRun& run) {
  const auto deadline = Clock::now() + limit;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      run.timedOut = true;
      return false;
    }
    pollfd ready[2] = {{program.socket, POLLIN, 0}, {program.pidfd, POLLIN, 0}};
    // Polls in slices of at most a second and checks the deadline each time round; a poll error
    // other than EINTR is treated as the program having ended.
    const int count = poll(ready, program.pidfd >= 0 ? 2 : 1,
                           static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (count < 0 && errno != EINTR) return false;
    if (count <= 0) continue;
    // The socket is read before the pidfd, so an answer sent just before the program ended is
    // still taken.
    if (ready[0].revents != 0) {
      char answer[32];
      const ssize_t got = recv(program.socket, answer, sizeof answer, MSG_DONTWAIT);
      // MSG_DONTWAIT keeps a spurious wake-up from blocking past the deadline.
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (got <= 0) return false;  // the program ended
      const auto status = ParseResidentAnswer(std::string_view(answer, static_cast<std::size_t>(got)));
      if (!status) return false;
      run.exitStatus = *status;
      return true;
    }
    if (ready[1].revents != 0) return false;  // ended without closing its socket first
  }
}

bool ResidentPrograms::Worn(Program& program) const {
  // served is counted only here, after an answered request, and either limit triggers a
  // replacement: with the defaults, the 1000th answered request. A failed statm read gives 0
  // bytes, which never passes the memory cap.
  return ++program.served >= limits_.requests || ResidentBytes(program.pid) > limits_.memoryBytes;
}

ProgramRun ResidentPrograms::Run(const std::string& profile, const std::string& errorsFile,
                                 std::chrono::milliseconds limit) {
  Program program;
  {
    std::lock_guard lock(mutex_);
    // When no program is idle, program keeps pid 0, so the loop below starts a new one, which
    // joins idle_ at the end.
    if (!idle_.empty()) {
      program = idle_.back();
      idle_.pop_back();
    }
  }
  ProgramRun run;
  const std::string call = ResidentCallMessage({profile, errorsFile});
  // A program that ended while it was idle (killed from outside, say) is replaced at once.
  for (int attempt = 0; attempt < 2 && !run.started; ++attempt) {
    // A second attempt follows only when send fails: Stop resets the program to pid 0, and the
    // next pass starts a replacement. If Start fails, run.started stays false.
    if (program.pid == 0 && !Start(program)) break;
    if (send(program.socket, call.data(), call.size(), MSG_NOSIGNAL) < 0) {
      Stop(program, false);
      continue;
    }
    run.started = true;
  }
  // On a timeout, or when the program ended, the exit status comes from reaping it; run.timedOut
  // tells the two cases apart.
  if (run.started && !AwaitAnswer(program, limit, run)) {
    run.exitStatus = Stop(program, false);
    Start(program);  // the next request finds its successor running
  } else if (run.started && Worn(program)) {
    Stop(program, true);
    Start(program);
  }
  std::lock_guard lock(mutex_);
  // The program goes back even when it was stopped and could not be restarted (pid 0), so a later
  // Run starts it.
  idle_.push_back(program);
  return run;
}

}  // namespace tallibox::server
