// Running the program for one request: a child process under a time limit, on a small pool of
// worker threads with a bounded queue, so that no connection waits on a thread of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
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

// Starts `arguments` (the program's file first) with exactly `environment`; standard input and
// output are /dev/null, standard error goes to `errorsFile`, and `socket` (when not -1) becomes
// the program's descriptor 3. The program starts with no signal blocked or ignored, in a process
// group of its own, and holds no other descriptor of the server's. Returns its process id, or 0
// when it could not be started.
pid_t StartProgram(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const std::string& errorsFile,
                   int socket = -1);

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
// turn, and none longer than `wait`. The room is shared between clients (their addresses), so
// that one client's flood cannot crowd out the others: a free worker takes the oldest job of
// the client with the fewest programs running, of those the one whose turn came longest ago;
// and a job that finds the queue full takes the place of the newest job of the client that
// holds the most (waiting and running), when that client holds at least two more than the new
// job's client does. A job that finds no room, loses its place or waits too long is refused:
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

  // False (and nothing runs) when there is no room for `client`: the caller answers "busy".
  bool Submit(const std::string& client, Job job);
  // Refuses the queued jobs that have waited too long; call now and then.
  void RefuseStale();
  // Drops the queued jobs and waits for the running ones to end.
  void Stop();

 private:
  struct Queued {
    Job job;
    std::chrono::steady_clock::time_point since;
  };
  // A client with jobs waiting or running; forgotten when it has neither.
  struct Client {
    std::deque<Queued> waiting;
    std::size_t running = 0;
    std::uint64_t lastTurn = 0;  // the turn its last job was taken at; 0: none yet
    std::size_t Holds() const { return waiting.size() + running; }
  };
  using Clients = std::unordered_map<std::string, Client>;

  void Work();
  // The client whose job a free worker takes next; end() when no job waits.
  Clients::iterator NextTurn();
  // The client with jobs waiting that holds the most; end() when no job waits.
  Clients::iterator Busiest();
  void ForgetIfIdle(Clients::iterator client);

  std::mutex mutex_;
  std::condition_variable ready_;
  Clients clients_;
  std::vector<std::thread> threads_;
  std::size_t workers_;
  std::size_t queued_;
  std::chrono::milliseconds wait_;
  std::size_t waiting_ = 0;  // jobs waiting, of all clients
  std::size_t busy_ = 0;
  std::uint64_t turns_ = 0;
  bool stopping_ = false;
};

}  // namespace tallibox::server
