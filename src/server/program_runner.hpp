// Running the program for one request: a child process under a time limit, and a cap on how
// many run at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace tallibox::server {

struct ProgramRun {
  bool started = false;
  bool timedOut = false;
  int exitStatus = -1;  // 128 + signal when killed
};

// Runs `program profile` with exactly `environment`; standard error goes to `errorsFile`. Past
// the limit the program and its children are killed.
ProgramRun RunProgram(const std::string& program, const std::string& profile,
                      const std::vector<std::string>& environment, const std::string& errorsFile,
                      std::chrono::milliseconds limit);

// At most `running` programs at once; at most `queued` requests wait for a turn.
class RunSlots {
 public:
  RunSlots(std::size_t running, std::size_t queued) : maxRunning_(running), maxQueued_(queued) {}
  // False when the queue is full or no turn came within `wait`.
  bool Acquire(std::chrono::milliseconds wait);
  void Release();

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::size_t maxRunning_;
  std::size_t maxQueued_;
  std::size_t running_ = 0;
  std::size_t waiting_ = 0;
};

}  // namespace tallibox::server
