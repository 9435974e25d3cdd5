// The server's engine: the site it serves, the listeners and the accepting of connections (plain
// or TLS, and the plain one that sends requests on to HTTPS), the event loops (one per core)
// that serve them, the pool that runs programs, the reloading of the certificate on SIGHUP and
// the stopping on SIGINT or SIGTERM.
#pragma once

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl/context.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/settings.hpp"
#include "server/access_log.hpp"
#include "server/connection_counts.hpp"
#include "server/program_reply.hpp"
#include "server/program_runner.hpp"
#include "server/request_folders.hpp"
#include "server/resident_programs.hpp"
#include "server/routing.hpp"
#include "server/server.hpp"
#include "server/static_files.hpp"

namespace tallibox::server {

class Engine {
 public:
  Engine(const ServerOptions& options, std::string program);
  // Listens and serves until stopped; returns the process's exit status.
  int Run();

  const ServerOptions& Options() const { return options_; }
  AccessLog& Log() { return log_; }
  const RouteSettings& Routes() const { return routes_; }
  SiteFiles& Files() { return files_; }
  const RequestFolders& Folders() const { return *folders_; }
  bool Stopping() const { return stopping_.load(std::memory_order_relaxed); }

  // A connection has ended; `counted`: it was admitted (it counted against its client).
  void Released(const std::string& client, bool counted) { counts_.Release(client, counted); }
  // Runs the program for `work` on a worker thread; the connection gets the reply.
  void SubmitProgram(std::shared_ptr<ProgramWork> work);
  // Whether the session of `token` belongs to a "SuperUser", asked away from the event loops
  // (it reads the database); `then` runs on `executor` with the answer.
  void CheckSuperUser(std::string token, boost::asio::any_io_executor executor,
                      std::function<void(bool)> then);

 private:
  // Accepts connections on `acceptor`; `toHttps`: the plain listener beside an HTTPS one.
  void Accept(boost::asio::ip::tcp::acceptor& acceptor, bool toHttps);
  void Tick();
  void Stop();
  void WaitForReload();
  std::shared_ptr<boost::asio::ssl::context> CurrentTls();
  boost::asio::io_context& NextContext() {
    return *contexts_[nextContext_++ % contexts_.size()];
  }

  ServerOptions options_;
  std::string settingsFile_;
  SiteSettings settings_;
  RouteSettings routes_;  // its port is known once the server listens
  SiteFiles files_;
  AccessLog log_;
  ConnectionCounts counts_;
  RunningPrograms running_;
  std::unique_ptr<ResidentPrograms> resident_;  // none: a program run for each request
  ProgramSetup programs_;
  ProgramPool pool_;
  boost::asio::thread_pool checks_{1};
  std::unique_ptr<RequestFolders> folders_;
  std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
  std::size_t nextContext_ = 0;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::ip::tcp::acceptor redirectAcceptor_;
  boost::asio::steady_timer ticker_;
  boost::asio::steady_timer acceptPause_;
  boost::asio::signal_set signals_;
  boost::asio::signal_set reload_;
  std::mutex tlsMutex_;
  std::shared_ptr<boost::asio::ssl::context> tls_;  // none: plain HTTP
  std::atomic<bool> stopping_{false};
  std::size_t maxConnections_ = 0;
};

}  // namespace tallibox::server
