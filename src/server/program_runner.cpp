#include "server/program_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace tallibox::server {

ProgramRun RunProgram(const std::string& program, const std::string& profile,
                      const std::vector<std::string>& environment, const std::string& errorsFile,
                      std::chrono::milliseconds limit) {
  // Everything the child needs is prepared before fork: after it, only exec-safe calls.
  std::vector<std::string> argvText{program, profile};
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText(environment);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  ProgramRun run;
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    setpgid(0, 0);
    const int errors = open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
      dup2(nothing, 0);
      dup2(nothing, 1);
    }
    if (errors >= 0) dup2(errors, 2);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  setpgid(pid, pid);
  run.started = true;

  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return run;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timedOut = true;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    } else {
      usleep(2000);
    }
  }
  if (pidfd >= 0) close(pidfd);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

bool RunSlots::Acquire(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (running_ < maxRunning_) {
    ++running_;
    return true;
  }
  if (waiting_ >= maxQueued_) return false;
  ++waiting_;
  const bool turn = turn_.wait_for(lock, wait, [&] { return running_ < maxRunning_; });
  --waiting_;
  if (!turn) return false;
  ++running_;
  return true;
}

void RunSlots::Release() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  turn_.notify_one();
}

}  // namespace tallibox::server
