// Running the program for one request: a child process under a time limit, on a small pool of
// worker threads with a bounded queue, so that no connection waits on a thread of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tallibox::server {

struct ProgramRun {
  bool started = false;
  bool timedOut = false;
  int exitStatus = -1;  // 128 + signal when killed
};

// The process groups of the programs running now, so that a stopping server can kill them.
class RunningPrograms {
 public:
  // False once the server is stopping: the caller kills the program at once.
  bool Add(pid_t group);
  void Remove(pid_t group);
  // Kills every running program with its children; programs added later are refused.
  void KillAll();

 private:
  std::mutex mutex_;
  std::set<pid_t> groups_;
  bool stopping_ = false;
};

// Runs `program profile` with exactly `environment`; standard input and output are /dev/null,
// standard error goes to `errorsFile`. The program starts with no signal blocked or ignored, in
// a process group of its own, and holds none of the server's descriptors. Past the limit the
// program and its children are killed.
ProgramRun RunProgram(const std::string& program, const std::string& profile,
                      const std::vector<std::string>& environment, const std::string& errorsFile,
                      std::chrono::milliseconds limit, RunningPrograms* running = nullptr);

// Kills, with their process groups, the programs still running from an earlier server that was
// killed outright: those whose command line names a profile inside `folder` (the private
// folder of requests, which only a server on the same address uses). Returns how many.
int KillProgramsLeftIn(const std::filesystem::path& folder);

// At most `workers` programs at once, on as many threads; at most `queued` jobs wait for a
// turn, and none longer than `wait`. A job that finds no room, or waits too long, is refused:
// its `refuse` runs instead of its `run` (on the thread that refused it).
class ProgramPool {
 public:
  struct Job {
    std::function<void()> run;
    std::function<void()> refuse;
  };

  ProgramPool(std::size_t workers, std::size_t queued, std::chrono::milliseconds wait);
  ~ProgramPool();
  ProgramPool(const ProgramPool&) = delete;
  ProgramPool& operator=(const ProgramPool&) = delete;

  // False (and nothing runs) when there is no room: the caller answers "busy".
  bool Submit(Job job);
  // Refuses the queued jobs that have waited too long; call now and then.
  void RefuseStale();
  // Drops the queued jobs and waits for the running ones to end.
  void Stop();

 private:
  struct Queued {
    Job job;
    std::chrono::steady_clock::time_point since;
  };
  void Work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Queued> queue_;
  std::vector<std::thread> threads_;
  std::size_t workers_;
  std::size_t queued_;
  std::chrono::milliseconds wait_;
  std::size_t busy_ = 0;
  bool stopping_ = false;
};

}  // namespace tallibox::server
