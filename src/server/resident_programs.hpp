// The resident programs: `PROGRAM --worker 3` processes that each serve one request after another
// (app/resident_program.hpp), so that a request costs no process start. A request goes to an idle
// one over its socket (platform/resident_protocol.hpp), which answers once the request's output
// file is complete: the profile and the output file are written and read as for a program run
// per request, and a request gets the same answers (a program that dies gives no output, one
// past the time limit is killed). A program that dies or passes the time limit is killed with
// its process group and started again for the next request; so is one that has served its
// number of requests or whose memory has grown past its cap.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "server/program_runner.hpp"

namespace tallibox::server {

struct ResidentLimits {
  std::size_t requests = 1000;         // a program is replaced after serving this many ...
  std::size_t memoryBytes = 64u << 20;  // ... or once its resident memory passes this
};

class ResidentPrograms {
 public:
  // `count` programs, started from `program` with exactly `environment`; while they run their
  // process groups are in `running`, so that a stopping server kills them.
  ResidentPrograms(std::string program, std::vector<std::string> environment, std::size_t count,
                   ResidentLimits limits, RunningPrograms* running);
  // Kills the programs that are still running.
  ~ResidentPrograms();
  ResidentPrograms(const ResidentPrograms&) = delete;
  ResidentPrograms& operator=(const ResidentPrograms&) = delete;

  // Starts the programs that do not run yet, so that the first requests find them running.
  void StartAll();
  // Serves the request of `profile` on an idle program (started first when it does not run),
  // its standard error into `errorsFile`, under the time limit; a program that ended, was killed
  // or is worn is replaced before this returns. The callers take turns (at most `count` at once),
  // as the program pool's workers do.
  ProgramRun Run(const std::string& profile, const std::string& errorsFile,
                 std::chrono::milliseconds limit);

 private:
  struct Program {
    pid_t pid = 0;  // 0: not running
    int socket = -1;
    int pidfd = -1;  // readable once the program has ended; -1 where the kernel has none
    std::size_t served = 0;
  };

  bool Start(Program& program);
  // Ends the program: `gently`, by closing its socket and giving it a moment to end by itself;
  // then it is killed with its process group and reaped. Returns its exit status.
  int Stop(Program& program, bool gently);
  // Waits for the program's answer to the request sent to it; false when it ended or passed
  // the time limit instead.
  bool AwaitAnswer(Program& program, std::chrono::milliseconds limit, ProgramRun& run);
  // Counts a request the program has served; true when it is due to be replaced.
  bool Worn(Program& program) const;

  std::string program_;
  std::vector<std::string> environment_;
  ResidentLimits limits_;
  RunningPrograms* running_;
  std::mutex mutex_;
  std::vector<Program> idle_;  // the most recently used last
};

}  // namespace tallibox::server
