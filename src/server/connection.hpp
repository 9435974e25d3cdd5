// One connection: requests read one after another, each within its limits and time limits,
// routed, and answered in order; a connection costs memory, never a thread.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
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

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // `admitted`: false when the client has too many connections open; it gets 503.
  Connection(Engine& engine, boost::asio::ip::tcp::socket socket, std::string client,
             bool admitted);
  ~Connection();

  void Start();
  boost::asio::any_io_executor Executor() { return stream_.get_executor(); }
  // Sends `reply` for the current request; then reads the next one or closes.
  void Send(Reply reply);

 private:
  const ServerOptions& Options() const;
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
  void Close();

  Engine& engine_;
  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::string client_;
  bool admitted_;
  bool served_ = false;  // a response went out: later requests may wait for keep-alive

  std::optional<RequestParser> parser_;
  std::unique_ptr<ProgramWork> pending_;  // a program request whose body is being read

  // The request being served, for the response and the log.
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

}  // namespace tallibox::server
