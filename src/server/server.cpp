#include "server/server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "app/database.hpp"
#include "app/sessions.hpp"
#include "app/settings.hpp"
#include "cgi/response.hpp"
#include "platform/request_failure.hpp"
#include "platform/profile_file.hpp"
#include "platform/settings_store.hpp"
#include "server/cgi_response.hpp"
#include "server/program_runner.hpp"
#include "server/request_folders.hpp"
#include "server/request_rules.hpp"
#include "server/static_files.hpp"
#include "server/wincgi_profile.hpp"

namespace tallibox::server {
namespace fs = std::filesystem;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kServerSoftware = "tallibox-server/1.0";

std::string_view View(beast::string_view text) { return {text.data(), text.size()}; }

// ---------------------------------------------------------------------------------------------
// Response bodies: a slice of a shared text (a cached site file, a page) or of an open file.

struct FileHandle {
  explicit FileHandle(int descriptor) : fd(descriptor) {}
  ~FileHandle() {
    if (fd >= 0) close(fd);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd;
};

struct SliceBody {
  struct value_type {
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const FileHandle> file;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };

  static std::uint64_t size(const value_type& body) { return body.length; }

  class writer {
   public:
    using const_buffers_type = net::const_buffer;

    template <bool isRequest, class Fields>
    writer(const http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}

    void init(beast::error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& ec) {
      ec = {};
      if (sent_ >= body_.length) return boost::none;
      if (body_.text) {
        sent_ = body_.length;
        return {{net::const_buffer(body_.text->data() + body_.offset, body_.length), false}};
      }
      if (chunk_.empty()) {
        chunk_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(body_.length, 64u << 10)));
      }
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(chunk_.size(), body_.length - sent_));
      const ssize_t n =
          pread(body_.file->fd, chunk_.data(), want, static_cast<off_t>(body_.offset + sent_));
      if (n <= 0) {
        ec = beast::error_code(n < 0 ? errno : EIO, beast::system_category());
        return boost::none;
      }
      sent_ += static_cast<std::uint64_t>(n);
      return {{net::const_buffer(chunk_.data(), static_cast<std::size_t>(n)), sent_ < body_.length}};
    }

   private:
    const value_type& body_;
    std::uint64_t sent_ = 0;
    std::vector<char> chunk_;
  };
};

using Response = http::response<SliceBody>;

// A response, and what becomes of the connection after it.
struct Reply {
  Response message;
  bool close = false;   // the connection ends after this response
  bool linger = false;  // ... and the request's body was never read: drain it a while first
};

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: break;
  }
  const beast::string_view known =
      http::obsolete_reason(http::int_to_status(static_cast<unsigned>(status)));
  if (!known.empty() && known.front() != '<') return known.data();
  return status >= 500 ? "Server Error" : status >= 400 ? "Request Error" : "Other";
}

void SetStatus(Response& res, int status) {
  res.result(static_cast<unsigned>(status));
  res.reason(Reason(status));
}

void SetText(Response& res, std::string text, std::string_view contentType) {
  res.set(http::field::content_type, contentType);
  auto shared = std::make_shared<const std::string>(std::move(text));
  res.body() = {shared, nullptr, 0, shared->size()};
  res.content_length(shared->size());
}

Reply ErrorReply(int status, const std::string& message) {
  const std::string line = std::to_string(status) + " " + Reason(status);
  Reply reply;
  SetStatus(reply.message, status);
  reply.message.set(http::field::cache_control, "no-store");
  reply.message.set("Content-Security-Policy", ContentSecurityPolicy(""));
  reply.message.set("Referrer-Policy", kReferrerPolicy);
  SetText(reply.message,
          "<!DOCTYPE html>\n<html><head><title>" + line + "</title></head>\n<body><h1>" + line +
              "</h1>\n<p>" + message + "</p></body></html>\n",
          "text/html; charset=utf-8");
  return reply;
}

// A refusal after which the connection cannot go on: what follows the head is not understood.
Reply Refusal(int status, const std::string& message) {
  Reply reply = ErrorReply(status, message);
  reply.close = true;
  reply.linger = true;
  return reply;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

long LocalGmtOffset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_gmtoff;
}

// The Date header, made once a second on each thread.
const std::string& CurrentHttpDate() {
  thread_local std::time_t made = 0;
  thread_local std::string text;
  const std::time_t now = std::time(nullptr);
  if (now != made) {
    made = now;
    text = HttpDate(now);
  }
  return text;
}

std::string ReadWholeFile(const fs::path& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  ok = static_cast<bool>(in);
  return content.str();
}

// ---------------------------------------------------------------------------------------------
// The access log: one line a request, written in batches; never a query string, a cookie or a
// form value.

class AccessLog {
 public:
  void Request(std::string_view client, std::string_view method, std::string_view path,
               int status, std::uint64_t bytes, Clock::duration took) {
    thread_local std::time_t made = 0;
    thread_local char when[32];
    const std::time_t now = std::time(nullptr);
    if (now != made) {
      made = now;
      std::tm utc{};
      gmtime_r(&now, &utc);
      std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
    }
    std::string line;
    line.reserve(96 + std::min<std::size_t>(path.size(), 200));
    line += when;
    line += ' ';
    line += client.empty() ? "-" : client;
    line += ' ';
    line += method.empty() ? "-" : method;
    line += ' ';
    std::string shown(path.substr(0, 200));
    for (char& c : shown) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ' ') c = '?';
    }
    line += shown.empty() ? "-" : shown;
    line += ' ' + std::to_string(status) + ' ' + std::to_string(bytes) + ' ' +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
            "ms\n";
    std::lock_guard lock(mutex_);
    pending_ += line;
    if (pending_.size() > 16384) FlushLocked();
  }
  void Flush() {
    std::lock_guard lock(mutex_);
    FlushLocked();
  }
  void Say(const std::string& text) {
    std::lock_guard lock(mutex_);
    FlushLocked();
    std::cout << text << std::endl;
  }
  void Errors(const std::string& text) {
    if (text.empty()) return;
    std::lock_guard lock(mutex_);
    FlushLocked();
    std::cerr << text;
    std::cerr.flush();
  }

 private:
  void FlushLocked() {
    if (pending_.empty()) return;
    std::cout.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    std::cout.flush();
    pending_.clear();
  }
  std::mutex mutex_;
  std::string pending_;
};

// ---------------------------------------------------------------------------------------------
// Open connections, in all and from each client address.

class ConnectionCounts {
 public:
  enum class Admission { Admitted, TooManyFromClient, TooMany };

  Admission Admit(const std::string& client, std::size_t perClient, std::size_t most) {
    std::lock_guard lock(mutex_);
    if (total_ >= most) return Admission::TooMany;
    ++total_;
    std::size_t& count = perClient_[client];
    if (count >= perClient) return Admission::TooManyFromClient;
    ++count;
    return Admission::Admitted;
  }
  // `counted`: the connection was admitted (it counts against its client).
  void Release(const std::string& client, bool counted) {
    std::lock_guard lock(mutex_);
    --total_;
    const auto it = perClient_.find(client);
    if (it == perClient_.end()) return;
    if (counted) --it->second;
    if (it->second == 0) perClient_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::size_t total_ = 0;
  std::unordered_map<std::string, std::size_t> perClient_;
};

// ---------------------------------------------------------------------------------------------
// A request as Beast's parser reads it: the head's fields counted as they are parsed (the
// parser refuses the one too many before it is stored), the body written to a file as it comes.

class RequestParser : public http::basic_parser<true> {
 public:
  RequestParser(std::size_t maxFields, std::size_t maxTarget)
      : maxFields_(maxFields), maxTarget_(maxTarget) {}

  http::verb Method() const { return method_; }
  const std::string& MethodText() const { return methodText_; }
  const std::string& Target() const { return target_; }
  unsigned Version() const { return version_; }
  const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }
  // The first field of that name; "" when there is none.
  std::string_view Field(std::string_view name) const {
    for (const auto& [n, v] : fields_) {
      if (EqualsIgnoringCase(n, name)) return v;
    }
    return {};
  }
  bool TooManyFields() const { return tooManyFields_; }
  bool TargetTooLong() const { return targetTooLong_; }

  // Where the body goes; without a file a body is an error.
  bool WriteBodyTo(const fs::path& file) {
    body_ = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return body_ >= 0;
  }
  bool BodyFailed() const { return bodyFailed_; }
  ~RequestParser() override {
    if (body_ >= 0) close(body_);
  }

 private:
  void on_request_impl(http::verb method, beast::string_view methodText, beast::string_view target,
                       int version, beast::error_code& ec) override {
    method_ = method;
    methodText_ = std::string(View(methodText));
    version_ = static_cast<unsigned>(version);
    if (target.size() > maxTarget_) {
      targetTooLong_ = true;
      ec = http::error::bad_target;
      return;
    }
    target_ = std::string(View(target));
  }
  void on_response_impl(int, beast::string_view, int, beast::error_code& ec) override {
    ec = http::error::bad_version;
  }
  void on_field_impl(http::field, beast::string_view name, beast::string_view value,
                     beast::error_code& ec) override {
    if (fields_.size() >= maxFields_) {
      tooManyFields_ = true;
      ec = http::error::header_limit;
      return;
    }
    fields_.emplace_back(std::string(View(name)), std::string(View(value)));
  }
  void on_header_impl(beast::error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&, beast::error_code& ec) override {
    if (body_ < 0) ec = http::error::unexpected_body;
  }
  std::size_t on_body_impl(beast::string_view body, beast::error_code& ec) override {
    std::size_t done = 0;
    while (done < body.size()) {
      const ssize_t n = write(body_, body.data() + done, body.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        bodyFailed_ = true;
        ec = beast::error_code(n < 0 ? errno : EIO, beast::system_category());
        return done;
      }
      done += static_cast<std::size_t>(n);
    }
    return done;
  }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body,
                                 beast::error_code& ec) override {
    return on_body_impl(body, ec);
  }
  void on_finish_impl(beast::error_code&) override {
    if (body_ >= 0) close(body_);
    body_ = -1;
  }

  std::size_t maxFields_;
  std::size_t maxTarget_;
  http::verb method_ = http::verb::unknown;
  std::string methodText_;
  std::string target_;
  unsigned version_ = 11;
  std::vector<std::pair<std::string, std::string>> fields_;
  bool tooManyFields_ = false;
  bool targetTooLong_ = false;
  int body_ = -1;
  bool bodyFailed_ = false;
};

class Connection;

// What a program run needs, handed from the connection to a worker thread and back.
struct ProgramWork {
  std::shared_ptr<Connection> connection;
  CgiCall call;
  std::unique_ptr<RequestFolder> folder;
  bool bodyInFile = false;
  std::string contentType;
};

// What a site file request asks for beside the file itself.
struct SiteFileAsk {
  std::shared_ptr<const SiteFile> file;
  std::string range;
  std::string ifRange;
  std::string ifNoneMatch;
  std::string ifModifiedSince;
};

// ---------------------------------------------------------------------------------------------
// The server: the site, the event loops, the acceptor, the program pool.

class Engine {
 public:
  Engine(const ServerOptions& options, std::string program);
  int Run();

  const ServerOptions& Options() const { return options_; }
  AccessLog& Log() { return log_; }
  const std::string& ProgramPrefix() const { return programPrefix_; }
  bool IsProgramPath(std::string_view path) const {
    return StartsWithIgnoringCase(path, programPrefix_) &&
           (path.size() == programPrefix_.size() || path[programPrefix_.size()] == '/');
  }
  SiteFiles& Files() { return files_; }
  const RequestFolders& Folders() const { return *folders_; }
  int Port() const { return port_; }
  const SiteSettings& Settings() const { return settings_; }
  bool Stopping() const { return stopping_.load(std::memory_order_relaxed); }

  void Released(const std::string& client, bool counted) { counts_.Release(client, counted); }
  // Runs the program for `work` on a worker thread; the connection gets the reply.
  void SubmitProgram(std::shared_ptr<ProgramWork> work);
  // Whether the session of `token` belongs to a "SuperUser", asked away from the event loops
  // (it reads the database); `then` runs on `executor` with the answer.
  void CheckSuperUser(std::string token, net::any_io_executor executor,
                      std::function<void(bool)> then);

 private:
  void Accept();
  void Tick();
  void Stop();
  net::io_context& NextContext() {
    return *contexts_[nextContext_++ % contexts_.size()];
  }
  Reply ServeProgram(ProgramWork& work);
  bool IsSuperUser(const std::string& token) const;

  ServerOptions options_;
  std::string program_;
  std::string settingsFile_;
  SiteSettings settings_;
  std::string programPrefix_;
  SiteFiles files_;
  AccessLog log_;
  ConnectionCounts counts_;
  RunningPrograms running_;
  ProgramPool pool_;
  net::thread_pool checks_{1};
  std::unique_ptr<RequestFolders> folders_;
  std::vector<std::unique_ptr<net::io_context>> contexts_;
  std::size_t nextContext_ = 0;
  tcp::acceptor acceptor_;
  net::steady_timer ticker_;
  net::steady_timer acceptPause_;
  net::signal_set signals_;
  std::atomic<bool> stopping_{false};
  int port_ = 0;
  std::size_t maxConnections_ = 0;
};

// ---------------------------------------------------------------------------------------------
// One connection: requests read one after another and answered in order.

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Engine& engine, tcp::socket socket, std::string client, bool admitted)
      : engine_(engine),
        stream_(std::move(socket)),
        buffer_(engine.Options().maxHeaderBytes + 16384),
        client_(std::move(client)),
        admitted_(admitted) {}
  ~Connection() { engine_.Released(client_, admitted_); }

  void Start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->admitted_) {
        self->Send(Refusal(503, "Too many connections from your address."));
        return;
      }
      self->ReadHead();
    });
  }

  net::any_io_executor Executor() { return stream_.get_executor(); }
  // Sends `reply` for the current request; then reads the next one or closes.
  void Send(Reply reply);
  void SendSiteFile(const SiteFileAsk& ask);

 private:
  const ServerOptions& Options() const { return engine_.Options(); }
  void WaitForRequest();
  void ReadHead();
  void OnHead(beast::error_code ec);
  void Route();
  void ReadBody();
  void OnBody(beast::error_code ec);
  void StartProgram(bool bodyInFile);
  void ServeSiteFile();
  void OnSent(beast::error_code ec, bool close, bool linger);
  void Linger();
  void Close();

  Engine& engine_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::string client_;
  bool admitted_;
  bool served_ = false;  // a response went out: later requests may wait for keep-alive

  std::optional<RequestParser> parser_;
  std::unique_ptr<ProgramWork> pending_;  // a program request whose body is being read

  // The request being served, for the response and the log.
  std::string method_;
  std::string path_;
  std::string query_;
  unsigned version_ = 11;
  bool keepAlive_ = false;
  bool headOnly_ = false;
  bool hasBody_ = false;
  Clock::time_point started_;

  std::shared_ptr<Response> sending_;
  std::vector<char> drain_;
  std::size_t drained_ = 0;
};

void Connection::WaitForRequest() {
  // Between requests a connection waits for the next one's first byte, up to the keep-alive
  // time; from that byte on the whole head must arrive within the head's time limit.
  if (buffer_.size() > 0 || !served_) {
    ReadHead();
    return;
  }
  stream_.expires_after(Options().keepAliveTimeout);
  stream_.async_read_some(buffer_.prepare(1024), [self = shared_from_this()](beast::error_code ec,
                                                                              std::size_t n) {
    if (ec) return self->Close();
    self->buffer_.commit(n);
    self->ReadHead();
  });
}

void Connection::ReadHead() {
  method_.clear();
  path_.clear();
  query_.clear();
  version_ = 11;
  keepAlive_ = false;
  headOnly_ = false;
  hasBody_ = false;
  started_ = Clock::now();
  parser_.emplace(Options().maxHeaderCount, Options().maxTargetBytes);
  parser_->header_limit(static_cast<std::uint32_t>(Options().maxHeaderBytes));
  parser_->body_limit(boost::none);  // judged once the head is read
  stream_.expires_after(Options().headTimeLimit);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            self->OnHead(ec);
                          });
}

void Connection::OnHead(beast::error_code ec) {
  if (ec == http::error::end_of_stream || ec == net::error::eof || ec == beast::error::timeout ||
      ec == net::error::operation_aborted || ec == net::error::connection_reset) {
    return Close();  // gone, silent, or too slow: a timed-out stream is closed already
  }
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
    return Send(Refusal(431, "The request has too many or too large header fields."));
  }
  if (parser_->TargetTooLong()) return Send(Refusal(414, "The request's address is too long."));
  if (ec) {
    if (ec.category() == http::make_error_code(http::error::bad_method).category()) {
      return Send(Refusal(400, "The request is malformed."));
    }
    return Close();
  }
  Route();
}

void Connection::Route() {
  const RequestParser& req = *parser_;
  started_ = Clock::now();
  method_ = req.MethodText();
  version_ = req.Version() == 10 ? 10 : 11;
  keepAlive_ = req.keep_alive();
  headOnly_ = req.Method() == http::verb::head;
  hasBody_ = req.chunked() || req.content_length().value_or(0) > 0;

  HeaderList headers;
  for (const auto& [name, value] : req.Fields()) headers.emplace_back(name, value);
  if (const auto fault = FramingFault(headers)) {
    return Send(Refusal(400, "The request's body is framed ambiguously: " + *fault + "."));
  }
  auto split = SplitTarget(req.Target());
  if (!split) return Send(Refusal(400, "The request's address is malformed."));
  path_ = std::move(split->path);
  query_ = std::move(split->query);
  if (hasBody_ && req.content_length().value_or(0) > Options().maxBodyBytes) {
    return Send(Refusal(413, "The request's body is too large."));
  }

  // A body that is not read cannot be told apart from the next request: answer and close.
  auto answer = [&](Reply reply) {
    if (hasBody_) {
      reply.close = true;
      reply.linger = true;
    }
    Send(std::move(reply));
  };
  for (const char c : path_) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return answer(ErrorReply(400, "The request's path holds a control character."));
    }
  }

  const http::verb method = req.Method();
  if (path_.rfind("/zel/", 0) == 0) {
    if (method != http::verb::get && method != http::verb::head) {
      return answer(ErrorReply(404, "There is no such page."));
    }
    if (hasBody_) return answer(ErrorReply(400, "A request for a file has no body."));
    return ServeSiteFile();
  }
  if (engine_.IsProgramPath(path_)) {
    switch (method) {
      case http::verb::get:
      case http::verb::head:
      case http::verb::post:
      case http::verb::put:
      case http::verb::delete_:
      case http::verb::options:
      case http::verb::patch:
        break;
      default: {
        Reply reply = ErrorReply(405, "The program does not take this method.");
        reply.message.set(http::field::allow, "GET, HEAD, POST, PUT, DELETE, OPTIONS, PATCH");
        return answer(std::move(reply));
      }
    }
    const std::string_view encoding = req.Field("Content-Encoding");
    if (hasBody_ && !encoding.empty() && !EqualsIgnoringCase(encoding, "identity")) {
      return answer(ErrorReply(415, "The program takes bodies only as they are, not encoded."));
    }

    pending_ = std::make_unique<ProgramWork>();
    CgiCall& call = pending_->call;
    call.method = method_;
    call.protocol = version_ == 10 ? "HTTP/1.0" : "HTTP/1.1";
    call.executablePath = engine_.ProgramPrefix();
    call.logicalPath = path_.substr(engine_.ProgramPrefix().size());
    call.queryString = query_;
    std::vector<std::string_view> cookies;
    std::size_t cookieAt = 0;
    for (const auto& [name, value] : headers) {
      if (EqualsIgnoringCase(name, "Cookie")) {
        if (cookies.empty()) {
          cookieAt = call.headers.size();
          call.headers.emplace_back(std::string(name), std::string());
        }
        cookies.push_back(value);
        continue;
      }
      call.headers.emplace_back(std::string(name), std::string(value));
    }
    // One Cookie header, the session first: what the program reads is what the server reads.
    if (!cookies.empty()) call.headers[cookieAt].second = JoinCookieHeaders(cookies, kSessionCookie);
    call.remoteAddress = client_;
    call.serverName = Options().host;
    call.serverPort = engine_.Port();
    call.serverSoftware = kServerSoftware;
    call.serverAdmin = engine_.Settings().SupportAddress;
    call.keepAlive = EqualsIgnoringCase(req.Field("Connection"), "keep-alive");
    pending_->contentType = std::string(req.Field("Content-Type"));
    try {
      pending_->folder = std::make_unique<RequestFolder>(engine_.Folders());
    } catch (const std::exception&) {
      pending_.reset();
      return answer(ErrorReply(500, "The server cannot store the request."));
    }
    if (hasBody_) return ReadBody();
    return StartProgram(false);
  }
  if (path_ == "/") {
    Reply reply;
    SetStatus(reply.message, 302);
    reply.message.set(http::field::location, engine_.ProgramPrefix() + "/");
    reply.message.content_length(0);
    return answer(std::move(reply));
  }
  answer(ErrorReply(404, "There is no such page."));
}

void Connection::ReadBody() {
  const bool expectsContinue =
      version_ == 11 && EqualsIgnoringCase(parser_->Field("Expect"), "100-continue");
  parser_->body_limit(Options().maxBodyBytes);
  if (!parser_->WriteBodyTo(pending_->folder->Path() / "content")) {
    pending_.reset();
    return Send(Refusal(500, "The server cannot store the request."));
  }
  auto read = [self = shared_from_this()] {
    self->stream_.expires_after(self->Options().bodyTimeLimit);
    http::async_read(self->stream_, self->buffer_, *self->parser_,
                     [self](beast::error_code readError, std::size_t) { self->OnBody(readError); });
  };
  if (!expectsContinue) return read();
  static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  stream_.expires_after(Options().sendTimeLimit);
  net::async_write(stream_, net::buffer(kContinue),
                   [self = shared_from_this(), read](beast::error_code writeError, std::size_t) {
                     if (writeError) return self->Close();
                     read();
                   });
}

void Connection::OnBody(beast::error_code ec) {
  const bool bodyFailed = parser_->BodyFailed();
  parser_.reset();  // the body file is closed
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
    if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
        ec != http::error::partial_message) {
      return Send(Refusal(400, "The request's body is malformed."));
    }
    return Close();  // cut short, or too slow: the program never sees half a body
  }
  StartProgram(true);
}

void Connection::StartProgram(bool bodyInFile) {
  parser_.reset();
  pending_->bodyInFile = bodyInFile;
  pending_->connection = shared_from_this();
  stream_.expires_never();
  engine_.SubmitProgram(std::shared_ptr<ProgramWork>(std::move(pending_)));
}

void Connection::ServeSiteFile() {
  const RequestParser& req = *parser_;
  SiteFileAsk ask;
  ask.file = engine_.Files().Find(std::string_view(path_).substr(5));
  ask.range = std::string(req.Field("Range"));
  ask.ifRange = std::string(req.Field("If-Range"));
  ask.ifNoneMatch = std::string(req.Field("If-None-Match"));
  ask.ifModifiedSince = std::string(req.Field("If-Modified-Since"));
  if (!ask.file || !ask.file->exportFile) return SendSiteFile(ask);

  // Export files hold payroll data: only for a logged-in "SuperUser".
  std::vector<std::string_view> cookies;
  for (const auto& [name, value] : req.Fields()) {
    if (EqualsIgnoringCase(name, "Cookie")) cookies.push_back(value);
  }
  std::string token = CookieFromHeader(JoinCookieHeaders(cookies, kSessionCookie), kSessionCookie);
  if (token.empty()) {
    ask.file.reset();
    return SendSiteFile(ask);
  }
  engine_.CheckSuperUser(std::move(token), stream_.get_executor(),
                         [self = shared_from_this(), ask](bool superUser) mutable {
                           if (!superUser) ask.file.reset();
                           self->SendSiteFile(ask);
                         });
}

bool MatchesEtag(std::string_view header, std::string_view etag) {
  while (!header.empty()) {
    const std::size_t comma = std::min(header.find(','), header.size());
    std::string_view tag = header.substr(0, comma);
    header.remove_prefix(std::min(comma + 1, header.size()));
    while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
    while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
  }
  return false;
}

void Connection::SendSiteFile(const SiteFileAsk& ask) {
  if (!ask.file) return Send(ErrorReply(404, "There is no such file."));
  const SiteFile& file = *ask.file;
  Reply reply;
  Response& res = reply.message;
  res.set(http::field::cache_control, file.cacheControl);
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Referrer-Policy", kReferrerPolicy);
  if (!file.contentSecurityPolicy.empty()) {
    res.set("Content-Security-Policy", file.contentSecurityPolicy);
  }
  if (file.exportFile) {
    res.set(http::field::content_disposition,
            "attachment; filename=\"" + file.path.filename().string() + "\"");
  } else {
    res.set(http::field::etag, file.etag);
    res.set(http::field::last_modified, file.lastModified);
    const bool unchanged = ask.ifNoneMatch.empty() ? ask.ifModifiedSince == file.lastModified
                                                   : MatchesEtag(ask.ifNoneMatch, file.etag);
    if (unchanged) {
      SetStatus(res, 304);
      return Send(std::move(reply));
    }
  }
  res.set(http::field::content_type, file.contentType);
  res.set(http::field::accept_ranges, "bytes");

  SliceBody::value_type body;
  std::uint64_t size = file.size;
  if (file.content) {
    body.text = file.content;
  } else {
    auto handle = std::make_shared<FileHandle>(open(file.path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (handle->fd < 0 || fstat(handle->fd, &info) != 0) {
      return Send(ErrorReply(404, "There is no such file."));
    }
    size = static_cast<std::uint64_t>(info.st_size);
    body.file = std::move(handle);
  }
  ByteRange range = ask.range.empty() ? ByteRange{} : ParseRange(ask.range, size);
  if (range.kind != ByteRange::Kind::Whole && !ask.ifRange.empty() && ask.ifRange != file.etag &&
      ask.ifRange != file.lastModified) {
    range = ByteRange{};  // the browser's copy is of another version: it gets this one whole
  }
  if (range.kind == ByteRange::Kind::Unsatisfiable) {
    Reply refused = ErrorReply(416, "The range lies beyond the file.");
    refused.message.set(http::field::content_range, "bytes */" + std::to_string(size));
    return Send(std::move(refused));
  }
  if (range.kind == ByteRange::Kind::Part) {
    SetStatus(res, 206);
    res.set(http::field::content_range, "bytes " + std::to_string(range.first) + "-" +
                                             std::to_string(range.last) + "/" + std::to_string(size));
    body.offset = range.first;
    body.length = range.last - range.first + 1;
  } else {
    SetStatus(res, 200);
    body.length = size;
  }
  res.content_length(body.length);
  res.body() = std::move(body);
  Send(std::move(reply));
}

void Connection::Send(Reply reply) {
  Response& res = reply.message;
  const bool close = reply.close || !keepAlive_ || engine_.Stopping();
  res.version(version_);
  res.keep_alive(!close);
  res.set(http::field::date, CurrentHttpDate());
  if (headOnly_) res.body() = {};  // the Content-Length stays as the GET would have it
  const int status = static_cast<int>(res.result_int());
  const std::uint64_t bytes = res.body().length;
  sending_ = std::make_shared<Response>(std::move(res));
  stream_.expires_after(Options().sendTimeLimit);
  http::async_write(stream_, *sending_,
                    [self = shared_from_this(), close, linger = reply.linger, status, bytes](
                        beast::error_code ec, std::size_t) {
                      self->engine_.Log().Request(self->client_, self->method_, self->path_, status,
                                                  bytes, Clock::now() - self->started_);
                      self->OnSent(ec, close, linger);
                    });
}

void Connection::OnSent(beast::error_code ec, bool close, bool linger) {
  sending_.reset();
  if (ec) return Close();
  if (close) return linger ? Linger() : Close();
  served_ = true;
  WaitForRequest();
}

void Connection::Linger() {
  // What the client still sends (the body we refused) is read and dropped for a moment, so
  // that closing does not reset the connection before the client has read the answer.
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  if (drain_.empty()) {
    drain_.resize(16384);
    stream_.expires_after(std::chrono::seconds(2));
  }
  stream_.async_read_some(net::buffer(drain_), [self = shared_from_this()](beast::error_code ec,
                                                                           std::size_t n) {
    self->drained_ += n;
    if (ec || self->drained_ > (1u << 20)) return self->Close();
    self->Linger();
  });
}

void Connection::Close() {
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream_.socket().close(ignored);
}

// ---------------------------------------------------------------------------------------------

std::string ProgramBesideServer() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "tallibox").string();
}

Engine::Engine(const ServerOptions& options, std::string program)
    : options_(options),
      program_(std::move(program)),
      settingsFile_(fs::absolute(fs::path(options.site) / "Vendrake.ini").string()),
      settings_(ReadSiteSettings(SettingsStore::Open(settingsFile_))),
      programPrefix_("/" + settings_.CgiDirectory + "/Tallibox.exe"),
      files_(settings_.HtmlDirectory),
      pool_(options.programsAtOnce, options.programQueue,
            std::chrono::duration_cast<std::chrono::milliseconds>(options.queueWait)),
      contexts_([&] {
        std::vector<std::unique_ptr<net::io_context>> contexts;
        int count = options.threads > 0 ? options.threads
                                        : static_cast<int>(std::thread::hardware_concurrency());
        count = std::clamp(count, 1, 16);
        for (int i = 0; i < count; ++i) contexts.push_back(std::make_unique<net::io_context>(1));
        return contexts;
      }()),
      acceptor_(*contexts_[0]),
      ticker_(*contexts_[0]),
      acceptPause_(*contexts_[0]),
      signals_(*contexts_[0], SIGINT, SIGTERM) {
  if (!fs::exists(settingsFile_)) throw std::runtime_error("no site at " + options.site);
}

void Engine::SubmitProgram(std::shared_ptr<ProgramWork> work) {
  ProgramPool::Job job;
  job.run = [this, work] {
    Reply reply;
    try {
      reply = ServeProgram(*work);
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
  if (!pool_.Submit(job)) job.refuse();
}

Reply Engine::ServeProgram(ProgramWork& work) {
  CgiCall& call = work.call;
  const fs::path& dir = work.folder->Path();
  fs::path profile;
  try {
    if (work.bodyInFile) {
      bool ok = false;
      call.bodyFile = dir / "content";
      call.body = ReadWholeFile(call.bodyFile, ok);
      if (!ok) return ErrorReply(500, "The server cannot read the request back.");
    }
    if (call.method == "POST") {
      if (StartsWithIgnoringCase(work.contentType, "multipart/form-data")) {
        ParseMultipartForm(call.body, MultipartBoundary(work.contentType), call);
      } else if (StartsWithIgnoringCase(work.contentType, "application/x-www-form-urlencoded")) {
        call.fields = ParseUrlEncodedForm(call.body);
      }
    }
    profile = WriteCgiProfile(dir, call, LocalGmtOffset());
  } catch (const BadRequest& e) {
    return ErrorReply(400, e.what());
  }
  call.body.clear();
  call.body.shrink_to_fit();

  std::vector<std::string> environment{"VENDRAKE_INI=" + settingsFile_, "PATH=/usr/bin:/bin",
                                       "LANG=C"};
  if (const char* tz = std::getenv("TZ")) environment.push_back(std::string("TZ=") + tz);
  const fs::path errors = dir / "errors";
  const ProgramRun run = RunProgram(
      program_, profile.string(), environment, errors.string(),
      std::chrono::duration_cast<std::chrono::milliseconds>(options_.programTimeLimit), &running_);
  bool ok = false;
  log_.Errors(ReadWholeFile(errors, ok));
  if (!run.started) return ErrorReply(500, "The program could not be started.");
  if (run.timedOut) return ErrorReply(504, "The program took too long and was stopped.");
  const std::string output = ReadWholeFile(dir / "output", ok);
  const auto response = ParseProgramOutput(output);
  if (!ok || !response) return ErrorReply(502, "The program gave no answer.");

  Reply reply;
  Response& res = reply.message;
  SetStatus(res, response->status);
  std::string contentType = "text/html";
  for (const auto& [name, value] : response->headers) {
    if (EqualsIgnoringCase(name, "Content-type")) {
      contentType = value;
    } else if (!EqualsIgnoringCase(name, "Content-Length") && !EqualsIgnoringCase(name, "Status") &&
               !EqualsIgnoringCase(name, "Transfer-Encoding") &&
               !EqualsIgnoringCase(name, "Connection") && !EqualsIgnoringCase(name, "Server") &&
               !EqualsIgnoringCase(name, "Date") && !EqualsIgnoringCase(name, "Keep-Alive")) {
      // A header line the program wrote with a stray carriage return is not passed on.
      if (name.find_first_of("\r\n: \t") == std::string::npos &&
          value.find_first_of("\r\n") == std::string::npos) {
        res.insert(name, value);
      }
    }
  }
  res.set(http::field::cache_control, "no-store");
  res.set("X-Frame-Options", "DENY");
  res.set("X-Content-Type-Options", "nosniff");
  // The program sends its policies with every page; an answer without them runs no script.
  if (res.find("Content-Security-Policy") == res.end()) {
    res.set("Content-Security-Policy", ContentSecurityPolicy(""));
  }
  if (res.find("Referrer-Policy") == res.end()) {
    res.set("Referrer-Policy", kReferrerPolicy);
  }
  if (contentType.find_first_of("\r\n") != std::string::npos) contentType = "text/html";
  SetText(res, response->body, contentType);
  return reply;
}

bool Engine::IsSuperUser(const std::string& token) const {
  try {
    Database db = Database::Open(settings_.DatabaseDirectory + "Tallibox.mdb");
    const auto session = FindLiveSessionByToken(db, settings_, token);
    return session && session->accessLevel == "SuperUser";
  } catch (const std::exception&) {
    return false;
  }
}

void Engine::CheckSuperUser(std::string token, net::any_io_executor executor,
                            std::function<void(bool)> then) {
  net::post(checks_, [this, token = std::move(token), executor, then = std::move(then)] {
    const bool superUser = IsSuperUser(token);
    net::post(executor, [then, superUser] { then(superUser); });
  });
}

void Engine::Accept() {
  acceptor_.async_accept(NextContext(), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || Stopping()) return;
    if (ec) {
      // Out of descriptors, say: try again a little later rather than spin.
      acceptPause_.expires_after(std::chrono::milliseconds(50));
      acceptPause_.async_wait([this](beast::error_code) {
        if (!Stopping()) Accept();
      });
      return;
    }
    beast::error_code ignored;
    const auto remote = socket.remote_endpoint(ignored);
    std::string client = ignored ? std::string() : remote.address().to_string();
    const auto admission = counts_.Admit(client, options_.connectionsPerClient, maxConnections_);
    if (admission == ConnectionCounts::Admission::TooMany) {
      socket.close(ignored);  // nothing is spent on it, not even an answer
    } else {
      socket.set_option(tcp::no_delay(true), ignored);  // small answers go out at once
      std::make_shared<Connection>(*this, std::move(socket), std::move(client),
                                   admission == ConnectionCounts::Admission::Admitted)
          ->Start();
    }
    Accept();
  });
}

void Engine::Tick() {
  pool_.RefuseStale();
  log_.Flush();
  ticker_.expires_after(std::chrono::milliseconds(250));
  ticker_.async_wait([this](beast::error_code ec) {
    if (!ec && !Stopping()) Tick();
  });
}

void Engine::Stop() {
  stopping_ = true;
  beast::error_code ignored;
  acceptor_.close(ignored);
  ticker_.cancel();
  acceptPause_.cancel();
  running_.KillAll();
  for (auto& context : contexts_) context->stop();
}

int Engine::Run() {
  // Many connections need many descriptors: take what the system allows.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 1u << 20);
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
  }
  const std::size_t spareFiles =
      files.rlim_cur > 256 ? static_cast<std::size_t>(files.rlim_cur) - 128 : 128;
  maxConnections_ = std::min(options_.maxConnections, spareFiles);

  beast::error_code ec;
  std::string host = options_.host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  tcp::resolver resolver(*contexts_[0]);
  const auto found = resolver.resolve(host, std::to_string(options_.port),
                                      tcp::resolver::numeric_service | tcp::resolver::passive, ec);
  if (!ec && found.empty()) ec = net::error::host_not_found;
  if (!ec) {
    const tcp::endpoint endpoint = found.begin()->endpoint();
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    // The kernel caps the backlog at its own maximum (net.core.somaxconn).
    if (!ec) acceptor_.listen(std::numeric_limits<int>::max(), ec);
  }
  if (ec) {
    std::cerr << "tallibox-server: cannot listen on " << options_.host << ":" << options_.port
              << '\n';
    return 1;
  }
  port_ = acceptor_.local_endpoint().port();
  try {
    // A server killed outright could neither stop its programs nor remove their files.
    const fs::path privateFolder = PrivateFolderFor(options_.host, port_);
    if (const int killed = KillProgramsLeftIn(privateFolder)) {
      log_.Errors("tallibox-server: stopped " + std::to_string(killed) +
                  " program(s) left running by an earlier server\n");
    }
    folders_ = std::make_unique<RequestFolders>(privateFolder);
  } catch (const std::exception& e) {
    std::cerr << "tallibox-server: " << e.what() << '\n';
    return 1;
  }

  signals_.async_wait([this](beast::error_code error, int) {
    if (!error) Stop();
  });
  Accept();
  Tick();
  log_.Say("Quorvane Tallimo: serving " + options_.site + " at http://" + options_.host + ":" +
           std::to_string(port_) + "/");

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

}  // namespace

int RunServer(const ServerOptions& options) {
  const std::string program = options.program.empty() ? ProgramBesideServer() : options.program;
  if (access(program.c_str(), X_OK) != 0) {
    std::cerr << "tallibox-server: cannot run the program " << program << '\n';
    return 1;
  }
  // Writing to a connection the client closed must not end the server.
  signal(SIGPIPE, SIG_IGN);
  Engine engine(options, program);
  return engine.Run();
}

}  // namespace tallibox::server
