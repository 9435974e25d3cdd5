// One connection: requests read one after another, each within its limits and time limits,
// routed, and answered in order; a connection costs memory, never a thread. Plain or TLS (the
// handshake within the head's time limit), and on the listener that sends plain requests on to
// HTTPS, answered with that redirect only.
#pragma once

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/program_reply.hpp"
#include "server/replies.hpp"
#include "server/request_parser.hpp"
#include "server/routing.hpp"
#include "server/server.hpp"

namespace tallibox::server {

class Engine;

// What a program's run needs of the connection that waits for its answer.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  virtual ~Connection() = default;
  virtual boost::asio::any_io_executor Executor() = 0;
  // Sends `reply` for the current request; then reads the next one or closes.
  virtual void Send(Reply reply) = 0;
};

using PlainStream = boost::beast::tcp_stream;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

template <class Stream>
class BasicConnection final : public Connection {
 public:
  // `admitted`: false when the client has too many connections open; it gets 503. `tls`: the
  // context a TLS stream was made with, kept while the connection lives. `toHttps`: every
  // request is answered with the redirect to the HTTPS address.
  BasicConnection(Engine& engine, Stream stream, std::shared_ptr<boost::asio::ssl::context> tls,
                  std::string client, bool admitted, bool toHttps);
  ~BasicConnection() override;

  void Start();
  boost::asio::any_io_executor Executor() override { return stream_.get_executor(); }
  void Send(Reply reply) override;

 private:
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  std::shared_ptr<BasicConnection> Self() {
    return std::static_pointer_cast<BasicConnection>(shared_from_this());
  }
  boost::beast::tcp_stream& Tcp() { return boost::beast::get_lowest_layer(stream_); }
  const ServerOptions& Options() const;
  void Begin();
  void WaitForRequest();
  void ReadHead();
  void OnHead(boost::beast::error_code ec);
  void Route();
  // Sends `reply`; a body that was not read cannot be told apart from the next request, so a
  // request with a body is answered and the connection closed.
  void Answer(Reply reply);
  void PrepareProgram(RouteDecision& route);
  void ReadBody(bool expectsContinue);
  void OnBody(boost::beast::error_code ec);
  void StartProgram(bool bodyInFile);
  void ServeSiteFile(SiteFileRequest request);
  void OnSent(boost::beast::error_code ec, bool close, bool linger);
  void Linger();
  void Finish();
  void Close();

  Engine& engine_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
  Stream stream_;
  boost::beast::flat_buffer buffer_;
  std::string client_;   // the peer's address: what the connection counts against
  bool admitted_;
  bool toHttps_;
  bool served_ = false;  // a response went out: later requests may wait for keep-alive

  std::optional<RequestParser> parser_;
  std::unique_ptr<ProgramWork> pending_;  // a program request whose body is being read

  // The request being served, for the response and the log.
  std::string shownClient_;  // the client's address as the request names it (behind a proxy)
  bool https_ = false;       // the browser sent it over HTTPS: the answer carries HSTS
  std::string method_;
  std::string path_;
  unsigned version_ = 11;
  bool keepAlive_ = false;
  bool headOnly_ = false;
  bool hasBody_ = false;
  std::chrono::steady_clock::time_point started_;

  std::shared_ptr<Response> sending_;
  std::vector<char> drain_;
  std::size_t drained_ = 0;
};

extern template class BasicConnection<PlainStream>;
extern template class BasicConnection<TlsStream>;

}  // namespace tallibox::server
