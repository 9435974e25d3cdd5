/*
 * Starts the program as a child process with a reset signal state and only the descriptors it
 * should hold, waits for it under a deadline, then kills its whole process group and reaps it.
 * RunningPrograms keeps the groups of live runs so that a stopping server can kill them, and it
 * refuses new ones after that. ProgramPool spreads jobs from many clients over a fixed set of
 * worker threads. Submit, RefuseStale, Stop and the workers all share its queue state under one
 * mutex. KillProgramsLeftIn finds a killed server's leftover programs by scanning the command
 * lines in /proc.
 */
#include "server/program_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <tuple>

namespace tallibox::server {

bool RunningPrograms::Add(pid_t group) {
  std::lock_guard lock(mutex_);
  // After KillAll nothing new is recorded, so the caller must kill the program itself or it could
  // outlive the shutdown.
  if (stopping_) return false;
  groups_.insert(group);
  return true;
}

void RunningPrograms::Remove(pid_t group) {
  std::lock_guard lock(mutex_);
  groups_.erase(group);
}

void RunningPrograms::KillAll() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  for (const pid_t group : groups_) {
    // The negative id kills the whole group, children included; the plain id reaches the program
    // even if it has moved to another group.
    kill(-group, SIGKILL);
    kill(group, SIGKILL);
  }
}

namespace {

// posix_spawn's attributes and file actions, released however the start ends.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

pid_t StartProgram(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const std::string& errorsFile,
                   int socket) {
  std::vector<std::string> argvText(arguments);
  std::vector<char*> argv;
  // posix_spawn wants non-const char pointers, hence the copies; both arrays end in nullptr.
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText(environment);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The server blocks or ignores signals of its own (SIGPIPE, say): the program starts clean,
  // with every signal at its default and none blocked, in a process group of its own.
  SpawnSetup setup;
  sigset_t none;
  sigemptyset(&none);
  sigset_t everyOne;
  sigfillset(&everyOne);
  // SIGKILL and SIGSTOP cannot be caught or ignored, so they are left out of the set reset to
  // default.
  sigdelset(&everyOne, SIGKILL);
  sigdelset(&everyOne, SIGSTOP);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &everyOne);
  // Group 0 makes the child lead a new group whose id equals its pid, which every group kill here
  // relies on.
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 2, errorsFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // With a socket, say descriptor 7, it is duplicated to 3 and everything from 4 up is closed, 7
  // included; without one, everything from 3 up is closed.
  int firstClosed = 3;
  if (socket >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, socket, firstClosed++);
  }
  // Client connections and the listening socket stay with the server.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, firstClosed);

  pid_t pid = 0;
  // The first argument is used as a path and is not searched for, so `arguments` must not be
  // empty.
  if (posix_spawn(&pid, arguments.front().c_str(), &setup.actions, &setup.attributes, argv.data(),
                  envp.data()) != 0) {
    return 0;
  }
  return pid;
}

ProgramRun RunProgram(const std::string& program, const std::string& profile,
                      const std::vector<std::string>& environment, const std::string& errorsFile,
                      std::chrono::milliseconds limit, RunningPrograms* running) {
  ProgramRun run;
  const pid_t pid = StartProgram({program, profile}, environment, errorsFile);
  if (pid == 0) return run;
  run.started = true;
  const bool registered = running == nullptr || running->Add(pid);
  // The server is stopping: the program is killed at once, the loop below sees it exit, and the
  // run is reported as timed out.
  if (!registered) kill(-pid, SIGKILL);
  // Should the server itself be killed, the program still cannot run on for long: its
  // processor time is capped a little beyond the time limit.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count() + 2;
  const rlimit cpu{static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds + 1)};
  prlimit(pid, RLIMIT_CPU, &cpu, nullptr);

  // The program is waited for without being reaped, so that its process group cannot pass to
  // another process before the children it left behind are killed with it.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    siginfo_t info{};
    // WNOWAIT leaves the exited child unreaped, still holding its process id and group id.
    const int waited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (waited == 0 && info.si_pid == pid) break;
    // Any error other than an interrupt ends the wait; the kill and the reaping below still run.
    if (waited < 0 && errno != EINTR) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timedOut = true;
      break;
    }
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      // The pidfd turns readable when the program exits; the cap of a second makes each pass
      // recheck waitid and the deadline at least that often.
      poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    } else {
      usleep(2000);
    }
  }
  if (pidfd >= 0) close(pidfd);
  // The group is killed even after a normal exit, to end children left behind; a timed-out program
  // is also killed by its own id in case it left the group.
  kill(-pid, SIGKILL);
  if (run.timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (running != nullptr) running->Remove(pid);
  if (!registered) run.timedOut = true;
  // A program killed by SIGKILL (9) reports 137.
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

int KillProgramsLeftIn(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const std::string inside = folder.string() + "/";
  int killed = 0;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only /proc entries named wholly by digits are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string cmdline = text.str();
    bool ours = false;
    for (std::size_t at = 0; at < cmdline.size() && !ours;) {
      const std::size_t end = std::min(cmdline.find('\0', at), cmdline.size());
      // Matches any argument but the first (the program's own path) that begins with the folder
      // plus '/', such as a profile inside one of its request folders; each argument ends in a
      // NUL.
      ours = cmdline.compare(at, inside.size(), inside) == 0 && at > 0;
      at = end + 1;
    }
    if (!ours) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    // A process that leads its own group, as RunProgram's programs do, is killed together with
    // that group.
    if (getpgid(pid) == pid) kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    ++killed;
  }
  return killed;
}

ProgramPool::ProgramPool(std::size_t workers, std::size_t queued, std::chrono::milliseconds wait)
    : workers_(workers), queued_(queued), wait_(wait) {
  for (std::size_t i = 0; i < workers_; ++i) threads_.emplace_back([this] { Work(); });
}

ProgramPool::~ProgramPool() { Stop(); }

bool ProgramPool::Submit(const std::string& client, Job job) {
  std::optional<Job> displaced;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    // Jobs beyond the idle workers wait in the queue, up to its size; a full queue makes room
    // only by taking it from a client that holds more.
    if (waiting_ >= queued_ + (workers_ - busy_)) {
      const auto own = clients_.find(client);
      const std::size_t holds = own == clients_.end() ? 0 : own->second.Holds();
      const auto busiest = Busiest();
      // A client never displaces itself. Requiring two more keeps the busiest holding at least as
      // many as the new job's client after the move: 2 against 0 becomes 1 against 1, so places do
      // not swap back.
      if (busiest == clients_.end() || busiest->second.Holds() < holds + 2) return false;
      displaced = std::move(busiest->second.waiting.back().job);
      busiest->second.waiting.pop_back();
      --waiting_;
      ForgetIfIdle(busiest);
    }
    clients_[client].waiting.push_back({std::move(job), std::chrono::steady_clock::now()});
    ++waiting_;
  }
  ready_.notify_one();
  // The displaced job is refused after the lock is released, so its refusal does not run under the
  // pool's mutex.
  if (displaced) displaced->refuse();
  return true;
}

ProgramPool::Clients::iterator ProgramPool::NextTurn() {
  const auto order = [](const Client& c) {
    // Compared in order: fewest programs running, then the turn longest ago (0, never served,
    // first), then the oldest waiting job.
    return std::tuple(c.running, c.lastTurn, c.waiting.front().since);
  };
  auto next = clients_.end();
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->second.waiting.empty()) continue;
    if (next == clients_.end() || order(it->second) < order(next->second)) next = it;
  }
  return next;
}

ProgramPool::Clients::iterator ProgramPool::Busiest() {
  auto busiest = clients_.end();
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->second.waiting.empty()) continue;
    if (busiest == clients_.end() || it->second.Holds() > busiest->second.Holds()) busiest = it;
  }
  return busiest;
}

void ProgramPool::ForgetIfIdle(Clients::iterator client) {
  if (client->second.Holds() == 0) clients_.erase(client);
}

void ProgramPool::RefuseStale() {
  std::vector<Job> stale;
  {
    std::lock_guard lock(mutex_);
    const auto oldest = std::chrono::steady_clock::now() - wait_;
    for (auto it = clients_.begin(); it != clients_.end();) {
      std::deque<Queued>& waiting = it->second.waiting;
      // Each client's jobs are in arrival order, so the scan stops at the first one still young
      // enough.
      while (!waiting.empty() && waiting.front().since < oldest) {
        stale.push_back(std::move(waiting.front().job));
        waiting.pop_front();
        --waiting_;
      }
      it = it->second.Holds() == 0 ? clients_.erase(it) : std::next(it);
    }
  }
  for (Job& job : stale) job.refuse();
}

void ProgramPool::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Dropped jobs are neither run nor refused.
    for (auto& [address, client] : clients_) client.waiting.clear();
    waiting_ = 0;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void ProgramPool::Work() {
  while (true) {
    Queued next;
    std::string client;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || waiting_ > 0; });
      if (stopping_) return;
      const auto turn = NextTurn();
      // The client is kept by name, not by iterator, because the map may change while the lock is
      // released during the job.
      client = turn->first;
      next = std::move(turn->second.waiting.front());
      turn->second.waiting.pop_front();
      ++turn->second.running;
      // Turns count from 1, which leaves 0 for a client never served.
      turn->second.lastTurn = ++turns_;
      --waiting_;
      ++busy_;
    }
    try {
      // The wait is checked again here because RefuseStale runs only now and then.
      if (std::chrono::steady_clock::now() - next.since > wait_) {
        next.job.refuse();
      } else {
        next.job.run();
      }
    } catch (const std::exception&) {
      // The job answers for itself; a worker outlives any one job.
    }
    std::lock_guard lock(mutex_);
    --busy_;
    const auto done = clients_.find(client);
    // The client is still in the map: it counts this job as running, so nothing erased it
    // meanwhile.
    --done->second.running;
    ForgetIfIdle(done);
  }
}

}  // namespace tallibox::server
