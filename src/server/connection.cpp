/*
 * Serves one client connection, for both plain TCP and TLS streams. Control runs Start (the TLS
 * handshake), Begin, ReadHead, OnHead and then Route. Route answers a refusal, error, redirect or
 * site file itself. For a program, it builds a ProgramWork, reads any body into the request
 * folder's "content" file, and hands the work to the engine. Each async step captures Self(),
 * which keeps the connection alive until its last handler runs; the destructor then reports the
 * release to the engine. Send writes the reply and logs it. OnSent then waits for the next request
 * or ends the connection. ReadHead resets the per-request fields, and each phase sets its own time
 * limit on Tcp().
 */
#include "server/connection.hpp"

#include <ctime>

#include "server/engine.hpp"
#include "server/site_file_reply.hpp"

namespace tallibox::server {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// The Date header, made once a second on each thread.
const std::string& CurrentHttpDate() {
  // Each thread keeps its own text, so no lock is needed. It is remade only when the second
  // changes.
  thread_local std::time_t made = 0;
  thread_local std::string text;
  const std::time_t now = std::time(nullptr);
  if (now != made) {
    made = now;
    text = HttpDate(now);
  }
  return text;
}

}  // namespace

// The buffer has room for a full head plus 16384 bytes, for bytes read past the head in the same
// read.
template <class Stream>
BasicConnection<Stream>::BasicConnection(Engine& engine, Stream stream,
                                         std::shared_ptr<net::ssl::context> tls, std::string client,
                                         bool admitted, bool toHttps)
    : engine_(engine),
      tls_(std::move(tls)),
      stream_(std::move(stream)),
      buffer_(engine.Options().maxHeaderBytes + 16384),
      client_(std::move(client)),
      admitted_(admitted),
      toHttps_(toHttps) {}

// Runs when the last Self() reference is dropped. It gives the engine the client and whether the
// connection was admitted.
template <class Stream>
BasicConnection<Stream>::~BasicConnection() { engine_.Released(client_, admitted_); }

template <class Stream>
const ServerOptions& BasicConnection<Stream>::Options() const { return engine_.Options(); }

template <class Stream>
void BasicConnection<Stream>::Start() {
  // The first step runs on the stream's executor, the same one that runs the later handlers.
  net::dispatch(stream_.get_executor(), [self = Self()] {
    if constexpr (kTls) {
      // The handshake has the head's time limit: a client that never finishes it costs a
      // connection for that long, never a thread.
      self->Tcp().expires_after(self->Options().headTimeLimit);
      self->stream_.async_handshake(net::ssl::stream_base::server,
                                    [self](beast::error_code ec) {
                                      // A failed handshake closes the connection with no answer.
                                      if (ec) return self->Close();
                                      self->Begin();
                                    });
    } else {
      self->Begin();
    }
  });
}

template <class Stream>
void BasicConnection<Stream>::Begin() {
  // A connection that was not admitted still gets a 503 answer. started_ is set here because
  // ReadHead, which sets it otherwise, never runs.
  if (!admitted_) {
    started_ = Clock::now();  // the access log's time of the refusal
    return Send(Refusal(503, "Too many connections from your address."));
  }
  ReadHead();
}

template <class Stream>
void BasicConnection<Stream>::WaitForRequest() {
  // Between requests a connection waits for the next one's first byte, up to the keep-alive
  // time; from that byte on the whole head must arrive within the head's time limit.
  if (buffer_.size() > 0 || !served_) {
    ReadHead();
    return;
  }
  Tcp().expires_after(Options().keepAliveTimeout);
  // At most 1024 bytes are read. ReadHead then starts the head's time limit with those bytes
  // already in the buffer.
  stream_.async_read_some(buffer_.prepare(1024), [self = Self()](beast::error_code ec,
                                                                              std::size_t n) {
    if (ec) return self->Close();
    self->buffer_.commit(n);
    self->ReadHead();
  });
}

template <class Stream>
void BasicConnection<Stream>::ReadHead() {
  // These are reset before reading, so an answer or log line after a failed head uses defaults
  // rather than the last request's values.
  shownClient_ = client_;
  https_ = kTls;
  method_.clear();
  path_.clear();
  version_ = 11;
  keepAlive_ = false;
  headOnly_ = false;
  hasBody_ = false;
  started_ = Clock::now();
  parser_.emplace(Options().maxHeaderCount, Options().maxTargetBytes);
  parser_->header_limit(static_cast<std::uint32_t>(Options().maxHeaderBytes));
  // The body limit is set in ReadBody, only when the head leads to a program.
  parser_->body_limit(boost::none);  // judged once the head is read
  Tcp().expires_after(Options().headTimeLimit);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = Self()](beast::error_code ec, std::size_t) {
                            self->OnHead(ec);
                          });
}

template <class Stream>
void BasicConnection<Stream>::OnHead(beast::error_code ec) {
  // These mean the peer left, went silent or timed out. They close the connection with no answer.
  if (ec == http::error::end_of_stream || ec == net::error::eof || ec == beast::error::timeout ||
      ec == net::error::operation_aborted || ec == net::error::connection_reset) {
    return Close();  // gone, silent, or too slow: a timed-out stream is closed already
  }
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
    return Send(Refusal(431, "The request has too many or too large header fields."));
  }
  // Checked before the general error case below, so an overlong target gets a 414 answer rather
  // than a silent close.
  if (parser_->TargetTooLong()) return Send(Refusal(414, "The request's address is too long."));
  if (ec) {
    // Only errors of the HTTP parser's category get a 400; any other error closes the connection.
    if (ec.category() == http::make_error_code(http::error::bad_method).category()) {
      return Send(Refusal(400, "The request is malformed."));
    }
    return Close();
  }
  Route();
}

template <class Stream>
void BasicConnection<Stream>::Route() {
  const RequestParser& req = *parser_;
  // The request's time is counted from the complete head, so the wait for the head is left out of
  // the logged milliseconds.
  started_ = Clock::now();
  method_ = req.MethodText();
  // Every version other than 1.0 is answered as 1.1.
  version_ = req.Version() == 10 ? 10 : 11;
  keepAlive_ = req.keep_alive();
  headOnly_ = req.Method() == http::verb::head;
  // A chunked body, or a Content-Length above 0, counts as a body.
  hasBody_ = req.chunked() || req.content_length().value_or(0) > 0;

  RequestHead head;
  head.method = req.MethodText();
  head.target = req.Target();
  head.version = version_;
  for (const auto& [name, value] : req.Fields()) head.headers.emplace_back(name, value);
  head.hasBody = hasBody_;
  head.contentLength = req.content_length().value_or(0);
  head.peer = client_;
  head.secure = kTls;
  // A connection made with toHttps_ sends every request to RouteToHttps instead of the normal
  // routing.
  RouteDecision route =
      toHttps_ ? RouteToHttps(head, engine_.Routes()) : RouteRequest(head, engine_.Routes());
  // The log line and Send use the path, shown client and HTTPS flag that the route decision gives.
  path_ = route.path;
  shownClient_ = route.client;
  https_ = route.https;

  switch (route.kind) {
    case RouteDecision::Kind::Refuse:
      return Send(Refusal(route.status, route.message));
    case RouteDecision::Kind::Error: {
      Reply reply = ErrorReply(route.status, route.message);
      // The Allow header is set only when the decision names allowed methods.
      if (!route.allow.empty()) reply.message.set(http::field::allow, route.allow);
      return Answer(std::move(reply));
    }
    case RouteDecision::Kind::Redirect: {
      Reply reply;
      SetStatus(reply.message, route.status);
      reply.message.set(http::field::location, route.location);
      // A redirect has an empty body and gives its Content-Length as 0.
      reply.message.content_length(0);
      return Answer(std::move(reply));
    }
    case RouteDecision::Kind::SiteFile:
      return ServeSiteFile(std::move(route.siteFile));
    case RouteDecision::Kind::Program:
      return PrepareProgram(route);
  }
}

template <class Stream>
void BasicConnection<Stream>::Answer(Reply reply) {
  // A body that is never read would stay on the connection and be read as the next request. So the
  // connection closes after the answer, and lingers to drain what the client still sends.
  if (hasBody_) {
    reply.close = true;
    reply.linger = true;
  }
  Send(std::move(reply));
}

template <class Stream>
void BasicConnection<Stream>::PrepareProgram(RouteDecision& route) {
  // pending_ owns the work until StartProgram passes it to the engine, or until a failure resets
  // it.
  pending_ = std::make_unique<ProgramWork>();
  pending_->call = std::move(route.call);
  pending_->form = route.form;
  pending_->contentType = std::move(route.contentType);
  try {
    pending_->folder = std::make_unique<RequestFolder>(engine_.Folders());
  } catch (const std::exception&) {
    pending_.reset();
    return Answer(ErrorReply(500, "The server cannot store the request."));
  }
  if (hasBody_) return ReadBody(route.expectsContinue);
  StartProgram(false);
}

template <class Stream>
void BasicConnection<Stream>::ReadBody(bool expectsContinue) {
  // The limit is set only now. A larger body ends the read with body_limit, which OnBody answers
  // with 413.
  parser_->body_limit(Options().maxBodyBytes);
  if (!parser_->WriteBodyTo(pending_->folder->Path() / "content")) {
    pending_.reset();
    return Send(Refusal(500, "The server cannot store the request."));
  }
  // This read step is shared by both paths: at once, or after the 100 Continue has been written.
  auto read = [self = Self()] {
    self->Tcp().expires_after(self->Options().bodyTimeLimit);
    http::async_read(self->stream_, self->buffer_, *self->parser_,
                     [self](beast::error_code readError, std::size_t) { self->OnBody(readError); });
  };
  if (!expectsContinue) return read();
  // Static, so the buffer outlives the async write that refers to it.
  static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  Tcp().expires_after(Options().sendTimeLimit);
  net::async_write(stream_, net::buffer(kContinue),
                   [self = Self(), read](beast::error_code writeError, std::size_t) {
                     if (writeError) return self->Close();
                     read();
                   });
}

template <class Stream>
void BasicConnection<Stream>::OnBody(beast::error_code ec) {
  const bool bodyFailed = parser_->BodyFailed();
  // Resetting the parser closes the body file before anything else looks at it.
  parser_.reset();  // the body file is closed
  // The checks go in this order: a failed body write, then the size limit, then other errors.
  if (bodyFailed) {
    pending_.reset();
    return Send(Refusal(500, "The server cannot store the request."));
  }
  if (ec == http::error::body_limit) {
    pending_.reset();
    return Send(Refusal(413, "The request's body is too large."));
  }
  if (ec) {
    pending_.reset();
    // A partial message falls through to a close. Other parser errors get a 400 answer.
    if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
        ec != http::error::partial_message) {
      return Send(Refusal(400, "The request's body is malformed."));
    }
    return Close();  // cut short, or too slow: the program never sees half a body
  }
  StartProgram(true);
}

template <class Stream>
void BasicConnection<Stream>::StartProgram(bool bodyInFile) {
  // Resets the parser here too, for the path that had no body.
  parser_.reset();
  pending_->bodyInFile = bodyInFile;
  // The work holds the connection, so the connection lives while the program runs.
  pending_->connection = Self();
  // No time limit runs while the program does.
  Tcp().expires_never();
  engine_.SubmitProgram(std::shared_ptr<ProgramWork>(std::move(pending_)));
}

template <class Stream>
void BasicConnection<Stream>::ServeSiteFile(SiteFileRequest request) {
  std::shared_ptr<const SiteFile> file = engine_.Files().Find(request.relative);
  // A missing file or an ordinary one is answered at once. Only export files need the "SuperUser"
  // check below.
  if (!file || !file->exportFile) return Send(SiteFileReply(file.get(), request));

  // Export files hold payroll data: only for a logged-in "SuperUser".
  if (request.sessionToken.empty()) return Send(SiteFileReply(nullptr, request));
  // The check is async, and its callback sends the answer on the stream's executor.
  engine_.CheckSuperUser(request.sessionToken, stream_.get_executor(),
                         [self = Self(), file, request](bool superUser) {
                           self->Send(SiteFileReply(superUser ? file.get() : nullptr, request));
                         });
}

template <class Stream>
void BasicConnection<Stream>::Send(Reply reply) {
  Response& res = reply.message;
  // The connection closes after this answer if the reply asks for it, the client did not ask for
  // keep-alive, or the engine is stopping.
  const bool close = reply.close || !keepAlive_ || engine_.Stopping();
  res.version(version_);
  res.keep_alive(!close);
  res.set(http::field::date, CurrentHttpDate());
  // Browsers heed it only from an HTTPS answer: for a year, this site only over HTTPS.
  if (https_) res.set(http::field::strict_transport_security, "max-age=31536000");
  if (headOnly_) res.body() = {};  // the Content-Length stays as the GET would have it
  const int status = static_cast<int>(res.result_int());
  // Taken after a HEAD's body is cleared, so a HEAD is logged with 0 bytes.
  const std::uint64_t bytes = res.body().length;
  // Held in a member so the response outlives the async write.
  sending_ = std::make_shared<Response>(std::move(res));
  Tcp().expires_after(Options().sendTimeLimit);
  http::async_write(stream_, *sending_,
                    [self = Self(), close, linger = reply.linger, status, bytes](
                        beast::error_code ec, std::size_t) {
                      // Logged when the write ends, even on an error, with the time since
                      // started_.
                      self->engine_.Log().Request(self->shownClient_, self->method_, self->path_, status,
                                                  bytes, Clock::now() - self->started_);
                      self->OnSent(ec, close, linger);
                    });
}

template <class Stream>
void BasicConnection<Stream>::OnSent(beast::error_code ec, bool close, bool linger) {
  sending_.reset();
  if (ec) return Close();
  if (close) return linger ? Linger() : Finish();
  // served_ makes the next WaitForRequest wait under the keep-alive limit.
  served_ = true;
  WaitForRequest();
}

template <class Stream>
void BasicConnection<Stream>::Linger() {
  // What the client still sends (the body we refused) is read and dropped for a moment, so
  // that closing does not reset the connection before the client has read the answer. Over
  // TLS too the bytes are dropped as they come, undeciphered.
  beast::error_code ignored;
  // Shutting down the send side tells the client the answer is complete, while reading stays open.
  Tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
  if (drain_.empty()) {
    // The buffer and the 2-second limit are set only on the first call, so the 2 seconds cover the
    // whole drain.
    drain_.resize(16384);
    Tcp().expires_after(std::chrono::seconds(2));
  }
  Tcp().async_read_some(net::buffer(drain_), [self = Self()](beast::error_code ec,
                                                                         std::size_t n) {
    self->drained_ += n;
    // The drain stops on an error or timeout, or once more than 1 << 20 (1048576) bytes have been
    // dropped.
    if (ec || self->drained_ > (1u << 20)) return self->Close();
    self->Linger();
  });
}

template <class Stream>
void BasicConnection<Stream>::Finish() {
  if constexpr (kTls) {
    // TLS ends with its own close notice, for a moment at most.
    Tcp().expires_after(std::chrono::seconds(2));
    // The result of the shutdown is ignored: the connection is closed either way.
    stream_.async_shutdown([self = Self()](beast::error_code) { self->Close(); });
  } else {
    Close();
  }
}

template <class Stream>
void BasicConnection<Stream>::Close() {
  beast::error_code ignored;
  // Errors are ignored, so Close may run on a socket that is already closed.
  Tcp().socket().shutdown(tcp::socket::shutdown_both, ignored);
  Tcp().socket().close(ignored);
}

// The member definitions are in this file, so both stream types are instantiated here.
template class BasicConnection<PlainStream>;
template class BasicConnection<TlsStream>;

}  // namespace tallibox::server
