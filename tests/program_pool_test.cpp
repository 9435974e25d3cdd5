// The pool that runs programs: at most so many at once, a bounded queue, and the queue shared
// fairly between client addresses, so that one client's flood cannot crowd out the others.
#include "server/program_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tallibox::server {
namespace {

using namespace std::chrono_literals;

// Jobs that note when they start or are refused; a held job runs until it is released.
class Jobs {
 public:
  ProgramPool::Job Make(const std::string& name, bool held = false) {
    return {[this, name, held] {
              std::unique_lock lock(mutex_);
              started_.push_back(name);
              changed_.notify_all();
              if (held) changed_.wait(lock, [&] { return released_.count(name) > 0; });
            },
            [this, name] {
              std::lock_guard lock(mutex_);
              refused_.push_back(name);
            }};
  }
  // Submits a held job for `client` and waits for it to start.
  bool Occupy(ProgramPool& pool, const std::string& client, const std::string& name) {
    if (!pool.Submit(client, Make(name, true))) return false;
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] {
      return std::find(started_.begin(), started_.end(), name) != started_.end();
    });
  }
  void Release(const std::string& name) {
    std::lock_guard lock(mutex_);
    released_.insert(name);
    changed_.notify_all();
  }
  // The jobs that started, in order, once `count` have.
  std::vector<std::string> Started(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return started_.size() >= count; });
    return started_;
  }
  std::vector<std::string> Refused() {
    std::lock_guard lock(mutex_);
    return refused_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> released_;
  std::vector<std::string> started_;
  std::vector<std::string> refused_;
};

// A client that fills the queue is refused its own excess, and loses its newest waiting jobs to
// clients that hold less, one by one, until every client holds about as much.
TEST(ProgramPool, AFullQueueMakesRoomForClientsThatHoldLess) {
  Jobs jobs;
  ProgramPool pool(1, 3, 60s);
  ASSERT_TRUE(jobs.Occupy(pool, "a", "a1"));
  for (const std::string name : {"a2", "a3", "a4"}) EXPECT_TRUE(pool.Submit("a", jobs.Make(name)));
  EXPECT_FALSE(pool.Submit("a", jobs.Make("a5")));  // its own excess
  EXPECT_TRUE(pool.Submit("b", jobs.Make("b1")));   // in a4's place
  EXPECT_TRUE(pool.Submit("c", jobs.Make("c1")));   // in a3's place
  EXPECT_FALSE(pool.Submit("c", jobs.Make("c2")));  // "a" holds two, "c" one: no better
  EXPECT_TRUE(pool.Submit("d", jobs.Make("d1")));   // in a2's place: "a" holds one, running
  EXPECT_FALSE(pool.Submit("e", jobs.Make("e1")));  // everyone holds one: the queue is full
  EXPECT_EQ(jobs.Refused(), (std::vector<std::string>{"a4", "a3", "a2"}));
  jobs.Release("a1");
  EXPECT_EQ(jobs.Started(4), (std::vector<std::string>{"a1", "b1", "c1", "d1"}));
}

// A free worker takes the job of the client with the fewest programs running, then the one
// whose turn came longest ago: clients take turns, whoever came first with more.
TEST(ProgramPool, ClientsTakeTurns) {
  Jobs jobs;
  {
    ProgramPool pool(1, 10, 60s);
    ASSERT_TRUE(jobs.Occupy(pool, "a", "a1"));
    for (const std::string name : {"a2", "a3", "a4"}) ASSERT_TRUE(pool.Submit("a", jobs.Make(name)));
    for (const std::string name : {"b1", "b2"}) ASSERT_TRUE(pool.Submit("b", jobs.Make(name)));
    jobs.Release("a1");
    EXPECT_EQ(jobs.Started(6), (std::vector<std::string>{"a1", "b1", "a2", "b2", "a3", "a4"}));
  }
  // Three workers: "a" runs two programs, "b" one whose turn came last. When "b"'s ends, "b"
  // is next, with none running.
  Jobs three;
  ProgramPool pool(3, 10, 60s);
  ASSERT_TRUE(three.Occupy(pool, "a", "a1"));
  ASSERT_TRUE(three.Occupy(pool, "a", "a2"));
  ASSERT_TRUE(three.Occupy(pool, "b", "b1"));
  ASSERT_TRUE(pool.Submit("a", three.Make("a3")));
  ASSERT_TRUE(pool.Submit("b", three.Make("b2", true)));
  three.Release("b1");
  EXPECT_EQ(three.Started(4), (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
  for (const std::string name : {"a1", "a2", "b2"}) three.Release(name);
  EXPECT_EQ(three.Started(5).size(), 5u);
}

}  // namespace
}  // namespace tallibox::server
