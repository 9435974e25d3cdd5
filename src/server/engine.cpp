/*
 * Builds the server from its site settings and runs it: acceptors, timers and signal sets live on
 * the first io_context, while each accepted socket goes to the next of up to 16 single-threaded
 * io_contexts in turn. Connections are admitted through the shared ConnectionCounts and hand
 * program requests to the pool, whose threads post each reply back to the connection's own
 * executor. SIGINT or SIGTERM leads to Stop, after which Run joins the threads and tears down the
 * pool, the checks thread and the request folders.
 */
#include "server/engine.hpp"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <limits>
#include <thread>

#include "platform/settings_store.hpp"
#include "server/connection.hpp"
#include "server/super_user.hpp"
#include "server/tls_context.hpp"

namespace tallibox::server {
namespace fs = std::filesystem;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// Opens `acceptor` on host:port ("[v6]" or a name or address); false when it cannot.
bool Listen(tcp::acceptor& acceptor, std::string host, int port) {
  beast::error_code ec;
  // A bracketed IPv6 literal such as "[::1]" reaches the resolver as "::1"; "[]" alone is left as
  // it is.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  tcp::resolver resolver(acceptor.get_executor());
  const auto found = resolver.resolve(host, std::to_string(port),
                                      tcp::resolver::numeric_service | tcp::resolver::passive, ec);
  if (!ec && found.empty()) ec = net::error::host_not_found;
  if (!ec) {
    const tcp::endpoint endpoint = found.begin()->endpoint();
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    // The kernel caps the backlog at its own maximum (net.core.somaxconn).
    if (!ec) acceptor.listen(std::numeric_limits<int>::max(), ec);
  }
  return !ec;
}

}  // namespace

// The initializers read members built before them (settingsFile_, running_, resident_, contexts_),
// so they depend on the declaration order in engine.hpp; pool_ is sized by *options.workers when
// there are resident workers, otherwise by options.programsAtOnce.
Engine::Engine(const ServerOptions& options, std::string program)
    : options_(options),
      settingsFile_(fs::absolute(fs::path(options.site) / "Vendrake.ini").string()),
      settings_(ReadSiteSettings(SettingsStore::Open(settingsFile_))),
      routes_{.programPrefix = ProgramPrefix(settings_.CgiDirectory),
              .serverName = options.host,
              .serverAdmin = settings_.SupportAddress,
              .maxBodyBytes = options.maxBodyBytes,
              .trustedProxies = TrustedProxies::Parse(
                  SettingsStore::Open(settingsFile_).Value("Trusted Proxies"))},
      files_(settings_.HtmlDirectory),
      resident_(options.workers.value_or(0) == 0
                    ? nullptr
                    : std::make_unique<ResidentPrograms>(program, ProgramEnvironment(settingsFile_),
                                                         *options.workers, options.workerLimits,
                                                         &running_)),
      programs_{.program = std::move(program),
                .settingsFile = settingsFile_,
                .timeLimit =
                    std::chrono::duration_cast<std::chrono::milliseconds>(options.programTimeLimit),
                .running = &running_,
                .log = &log_,
                .resident = resident_.get()},
      pool_(resident_ ? *options.workers : options.programsAtOnce, options.programQueue,
            std::chrono::duration_cast<std::chrono::milliseconds>(options.queueWait)),
      contexts_([&] {
        std::vector<std::unique_ptr<net::io_context>> contexts;
        // A hardware_concurrency of 0 becomes 1 through the clamp; on 32 cores with no threads
        // option there are 16 contexts, each made for one thread.
        int count = options.threads > 0 ? options.threads
                                        : static_cast<int>(std::thread::hardware_concurrency());
        count = std::clamp(count, 1, 16);
        for (int i = 0; i < count; ++i) contexts.push_back(std::make_unique<net::io_context>(1));
        return contexts;
      }()),
      acceptor_(*contexts_[0]),
      redirectAcceptor_(*contexts_[0]),
      ticker_(*contexts_[0]),
      acceptPause_(*contexts_[0]),
      signals_(*contexts_[0], SIGINT, SIGTERM),
      reload_(*contexts_[0]) {
  if (!fs::exists(settingsFile_)) throw std::runtime_error("no site at " + options.site);
  if (!options.tlsCertificate.empty()) tls_ = LoadTlsContext(options.tlsCertificate, options.tlsKey);
}

std::shared_ptr<net::ssl::context> Engine::CurrentTls() {
  std::lock_guard lock(tlsMutex_);
  return tls_;
}

void Engine::WaitForReload() {
  // Each SIGHUP handler re-arms itself at its end; the cancel in Stop ends the chain through ec.
  reload_.async_wait([this](beast::error_code ec, int) {
    if (ec || Stopping()) return;
    // Connections keep the certificate they began with; new ones get the new one.
    try {
      auto fresh = LoadTlsContext(options_.tlsCertificate, options_.tlsKey);
      {
        std::lock_guard lock(tlsMutex_);
        tls_ = std::move(fresh);
      }
      log_.Say("Quorvane Tallimo: reloaded the certificate and key");
    } catch (const std::exception& e) {
      log_.Errors(std::string("tallibox-server: the new certificate and key are refused, the ones "
                              "in use are kept: ") +
                  e.what() + "\n");
    }
    WaitForReload();
  });
}

void Engine::SubmitProgram(std::shared_ptr<ProgramWork> work) {
  ProgramPool::Job job;
  // Runs on a pool thread: any exception from ServeProgram becomes a 500, and Send is posted to
  // the connection's executor so it runs on that connection's event loop.
  job.run = [this, work] {
    Reply reply;
    try {
      reply = ServeProgram(*work, programs_);
    } catch (const std::exception&) {
      reply = ErrorReply(500, "The server failed to serve the request.");
    }
    work->folder.reset();  // the request's files go before the answer does
    auto connection = std::move(work->connection);
    auto executor = connection->Executor();
    net::post(executor, [connection, reply = std::move(reply)]() mutable {
      connection->Send(std::move(reply));
    });
  };
  // Once connection has been moved out, refuse does nothing; otherwise the client gets a 503 with
  // a Retry-After of 5 seconds.
  job.refuse = [work] {
    work->folder.reset();
    auto connection = std::move(work->connection);
    if (!connection) return;
    Reply reply = ErrorReply(503, "The server is busy. Please try again in a moment.");
    reply.message.set(http::field::retry_after, "5");
    auto executor = connection->Executor();
    net::post(executor, [connection, reply = std::move(reply)]() mutable {
      connection->Send(std::move(reply));
    });
  };
  // Each client address (behind a trusted proxy, the one it names) has its share of the queue.
  if (!pool_.Submit(work->call.remoteAddress, job)) job.refuse();
}

void Engine::CheckSuperUser(std::string token, net::any_io_executor executor,
                            std::function<void(bool)> then) {
  // checks_ has one thread, so super-user lookups run one at a time and never block an event loop.
  net::post(checks_, [this, token = std::move(token), executor, then = std::move(then)] {
    const bool superUser = IsSuperUser(settings_, token);
    net::post(executor, [then, superUser] { then(superUser); });
  });
}

void Engine::Accept(tcp::acceptor& acceptor, bool toHttps) {
  // NextContext() binds each new socket to the next io_context in turn, while the accepting itself
  // stays on contexts_[0].
  acceptor.async_accept(NextContext(), [this, &acceptor, toHttps](beast::error_code ec,
                                                                  tcp::socket socket) {
    if (ec == net::error::operation_aborted || Stopping()) return;
    if (ec) {
      // Out of descriptors, say: try again a little later rather than spin.
      acceptPause_.expires_after(std::chrono::milliseconds(50));
      // Both acceptors share acceptPause_: expires_after cancels a wait already set by the other,
      // whose handler ignores its error and still accepts again.
      acceptPause_.async_wait([this, &acceptor, toHttps](beast::error_code) {
        if (!Stopping()) Accept(acceptor, toHttps);
      });
      return;
    }
    beast::error_code ignored;
    const auto remote = socket.remote_endpoint(ignored);
    // When the peer's address cannot be read, the client is the empty string and all such
    // connections share one count.
    std::string client = ignored ? std::string() : remote.address().to_string();
    // A trusted proxy brings many clients: only the cap on all connections holds for it.
    const std::size_t perClient = routes_.trustedProxies.Trusts(client)
                                      ? maxConnections_
                                      : options_.connectionsPerClient;
    const auto admission = counts_.Admit(client, perClient, maxConnections_);
    if (admission == ConnectionCounts::Admission::TooMany) {
      socket.close(ignored);  // nothing is spent on it, not even an answer
    } else {
      socket.set_option(tcp::no_delay(true), ignored);  // small answers go out at once
      const bool admitted = admission == ConnectionCounts::Admission::Admitted;
      // The redirect listener is always plain; the main one uses TLS whenever a context is loaded
      // at the moment of accepting.
      auto tls = toHttps ? nullptr : CurrentTls();
      if (tls) {
        std::make_shared<BasicConnection<TlsStream>>(*this, TlsStream(std::move(socket), *tls),
                                                     tls, std::move(client), admitted, false)
            ->Start();
      } else {
        std::make_shared<BasicConnection<PlainStream>>(*this, PlainStream(std::move(socket)),
                                                       nullptr, std::move(client), admitted, toHttps)
            ->Start();
      }
    }
    Accept(acceptor, toHttps);
  });
}

void Engine::Tick() {
  // Every 250 ms the pool refuses stale queued work and the log is written out; the chain ends
  // with Stop's cancel.
  pool_.RefuseStale();
  log_.Flush();
  ticker_.expires_after(std::chrono::milliseconds(250));
  ticker_.async_wait([this](beast::error_code ec) {
    if (!ec && !Stopping()) Tick();
  });
}

void Engine::Stop() {
  // Runs on contexts_[0] from the signal handler; stopping_ turns away handlers still in flight,
  // and stopping each context makes its run() return even with work guards held.
  stopping_ = true;
  beast::error_code ignored;
  acceptor_.close(ignored);
  redirectAcceptor_.close(ignored);
  reload_.cancel();
  ticker_.cancel();
  acceptPause_.cancel();
  running_.KillAll();
  for (auto& context : contexts_) context->stop();
}

int Engine::Run() {
  // Many connections need many descriptors: take what the system allows.
  rlimit files{};
  // Raises the soft limit toward the hard one, at most 1 << 20 (1048576), then reads back what was
  // granted.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 1u << 20);
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
  }
  // Leaves 128 descriptors for everything else: a soft limit of 1024 allows 896 connections; 256
  // or less, including a failed getrlimit that leaves 0, allows 128.
  const std::size_t spareFiles =
      files.rlim_cur > 256 ? static_cast<std::size_t>(files.rlim_cur) - 128 : 128;
  maxConnections_ = std::min(options_.maxConnections, spareFiles);

  if (!Listen(acceptor_, options_.host, options_.port)) {
    std::cerr << "tallibox-server: cannot listen on " << options_.host << ":" << options_.port
              << '\n';
    return 1;
  }
  if (options_.redirectPort >= 0 &&
      !Listen(redirectAcceptor_, options_.redirectHost, options_.redirectPort)) {
    std::cerr << "tallibox-server: cannot listen on " << options_.redirectHost << ":"
              << options_.redirectPort << '\n';
    return 1;
  }
  // The bound port, which differs from options_.port when that is 0 and the kernel picks one.
  const int port = acceptor_.local_endpoint().port();
  routes_.serverPort = port;
  try {
    // A server killed outright could neither stop its programs nor remove their files.
    const fs::path privateFolder =
        PrivateFolderFor(fs::path(settingsFile_).parent_path(), options_.host, port);
    if (const int killed = KillProgramsLeftIn(privateFolder)) {
      log_.Errors("tallibox-server: stopped " + std::to_string(killed) +
                  " program(s) left running by an earlier server\n");
    }
    folders_ = std::make_unique<RequestFolders>(privateFolder);
    if (resident_) resident_->StartAll();
  } catch (const std::exception& e) {
    std::cerr << "tallibox-server: " << e.what() << '\n';
    return 1;
  }

  // Not re-armed: the first SIGINT or SIGTERM stops the server.
  signals_.async_wait([this](beast::error_code error, int) {
    if (!error) Stop();
  });
  if (tls_) {
    reload_.add(SIGHUP);
    WaitForReload();
  }
  Accept(acceptor_, false);
  if (redirectAcceptor_.is_open()) {
    Accept(redirectAcceptor_, true);
    log_.Say("Quorvane Tallimo: sending http://" + options_.redirectHost + ":" +
             std::to_string(redirectAcceptor_.local_endpoint().port()) + "/ on to HTTPS");
  }
  Tick();
  log_.Say("Quorvane Tallimo: serving " + options_.site + " at " + (tls_ ? "https" : "http") +
           "://" + options_.host + ":" + std::to_string(port) + "/");

  // The guards keep run() from returning while a context has nothing to do, such as before its
  // first connection.
  std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
  for (auto& context : contexts_) guards.push_back(net::make_work_guard(*context));
  // A handler that throws costs its connection, never the event loop.
  auto runLoop = [this](net::io_context& context) {
    while (true) {
      try {
        context.run();
        return;
      } catch (const std::exception& e) {
        log_.Errors(std::string("tallibox-server: ") + e.what() + "\n");
      }
    }
  };
  std::vector<std::thread> threads;
  // Contexts 1 and up get their own threads while contexts_[0] runs on the calling thread;
  // runLoop, captured by reference, outlives them because they are joined below.
  for (std::size_t i = 1; i < contexts_.size(); ++i) {
    threads.emplace_back([&runLoop, context = contexts_[i].get()] { runLoop(*context); });
  }
  runLoop(*contexts_[0]);
  for (auto& context : contexts_) context->stop();
  for (std::thread& thread : threads) thread.join();
  // Programs were killed on the way: their workers end at once.
  pool_.Stop();
  checks_.join();
  guards.clear();
  folders_.reset();
  log_.Say("Quorvane Tallimo: stopped");
  return 0;
}

}  // namespace tallibox::server
