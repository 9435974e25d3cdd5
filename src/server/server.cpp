#include "server/server.hpp"

#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "app/database.hpp"
#include "app/sessions.hpp"
#include "app/settings.hpp"
#include "platform/request_failure.hpp"
#include "platform/profile_file.hpp"
#include "platform/settings_store.hpp"
#include "server/cgi_response.hpp"
#include "server/program_runner.hpp"
#include "server/static_files.hpp"
#include "server/wincgi_profile.hpp"

namespace tallibox::server {
namespace fs = std::filesystem;
namespace {

constexpr const char* kServerSoftware = "tallibox-server/1.0";

std::mutex logMutex;
thread_local std::optional<std::chrono::steady_clock::time_point> requestStart;

const char* Reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return status >= 500 ? "Server Error" : "Request Error";
  }
}

void ErrorPage(httplib::Response& res, int status, const std::string& message) {
  const std::string reason = Reason(status);
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content("<!DOCTYPE html>\n<html><head><title>" + std::to_string(status) + " " + reason +
                      "</title></head>\n<body><h1>" + std::to_string(status) + " " + reason +
                      "</h1>\n<p>" + message + "</p></body></html>\n",
                  "text/html; charset=utf-8");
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

std::string CookieValue(const httplib::Request& req, std::string_view name) {
  for (std::size_t i = 0; i < req.get_header_value_count("Cookie"); ++i) {
    std::string value = CookieFromHeader(req.get_header_value("Cookie", i), name);
    if (!value.empty()) return value;
  }
  return {};
}

// A private folder for one request's files, removed with everything in it.
class RequestFolder {
 public:
  RequestFolder() {
    std::string pattern = (fs::temp_directory_path() / "tallibox-request-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a request folder");
    path_ = pattern;
  }
  ~RequestFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  RequestFolder(const RequestFolder&) = delete;
  RequestFolder& operator=(const RequestFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class Site {
 public:
  Site(const ServerOptions& options)
      : options_(options),
        settingsFile_(fs::absolute(fs::path(options.site) / "Vendrake.ini").string()),
        settings_(ReadSiteSettings(SettingsStore::Open(settingsFile_))),
        programPrefix_("/" + settings_.CgiDirectory + "/Tallibox.exe"),
        slots_(options.programsAtOnce, options.programQueue) {
    if (!fs::exists(settingsFile_)) throw std::runtime_error("no site at " + options.site);
  }

  const std::string& ProgramPrefix() const { return programPrefix_; }

  bool IsProgramPath(const std::string& path) const {
    return StartsWithIgnoringCase(path, programPrefix_) &&
           (path.size() == programPrefix_.size() || path[programPrefix_.size()] == '/');
  }

  void ServeSiteFile(const httplib::Request& req, httplib::Response& res) const {
    const auto file = ResolveSiteFile(settings_.HtmlDirectory, std::string_view(req.path).substr(5));
    if (!file || (IsExportFile(*file) && !IsSuperUser(req))) {
      ErrorPage(res, 404, "There is no such file.");
      return;
    }
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    res.set_header("Cache-Control", CacheControlFor(*file));
    res.set_header("X-Content-Type-Options", "nosniff");
    if (IsExportFile(*file)) {
      res.set_header("Content-Disposition", "attachment; filename=\"" + file->filename().string() + "\"");
    }
    res.set_content(content.str(), ContentTypeFor(*file).c_str());
  }

  void RunProgramFor(const httplib::Request& req, httplib::Response& res, CgiCall call) {
    call.method = req.method;
    call.protocol = req.version;
    call.executablePath = programPrefix_;
    call.logicalPath = req.path.substr(programPrefix_.size());
    const std::size_t query = req.target.find('?');
    call.queryString = query == std::string::npos ? "" : req.target.substr(query + 1);
    for (const auto& [name, value] : req.headers) {
      if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
          name != "LOCAL_PORT") {
        call.headers.emplace_back(name, value);
      }
    }
    call.remoteAddress = req.remote_addr;
    call.serverName = options_.host;
    call.serverPort = boundPort;
    call.serverSoftware = kServerSoftware;
    call.serverAdmin = settings_.SupportAddress;
    call.keepAlive = EqualsIgnoringCase(req.get_header_value("Connection"), "keep-alive");

    if (!slots_.Acquire(std::chrono::duration_cast<std::chrono::milliseconds>(options_.queueWait))) {
      res.set_header("Retry-After", "5");
      ErrorPage(res, 503, "The server is busy. Please try again in a moment.");
      return;
    }
    struct SlotRelease {
      RunSlots& slots;
      ~SlotRelease() { slots.Release(); }
    } release{slots_};

    RequestFolder folder;
    fs::path profile;
    try {
      profile = WriteCgiProfile(folder.path(), call, LocalGmtOffset());
    } catch (const BadRequest& e) {
      ErrorPage(res, 400, e.what());
      return;
    }
    std::vector<std::string> environment{"VENDRAKE_INI=" + settingsFile_, "PATH=/usr/bin:/bin",
                                         "LANG=C"};
    if (const char* tz = std::getenv("TZ")) environment.push_back(std::string("TZ=") + tz);
    const fs::path errors = folder.path() / "errors";
    const ProgramRun run = RunProgram(program_, profile.string(), environment, errors.string(),
                                      std::chrono::duration_cast<std::chrono::milliseconds>(
                                          options_.programTimeLimit));
    ForwardProgramErrors(errors);
    if (!run.started) {
      ErrorPage(res, 500, "The program could not be started.");
      return;
    }
    if (run.timedOut) {
      ErrorPage(res, 504, "The program took too long and was stopped.");
      return;
    }
    std::ifstream in(folder.path() / "output", std::ios::binary);
    std::ostringstream output;
    output << in.rdbuf();
    const auto response = ParseProgramOutput(output.str());
    if (!in || !response) {
      ErrorPage(res, 502, "The program gave no answer.");
      return;
    }
    res.status = response->status;
    std::string contentType = "text/html";
    for (const auto& [name, value] : response->headers) {
      if (EqualsIgnoringCase(name, "Content-type")) {
        contentType = value;
      } else if (!EqualsIgnoringCase(name, "Content-Length") && !EqualsIgnoringCase(name, "Status") &&
                 !EqualsIgnoringCase(name, "Transfer-Encoding") &&
                 !EqualsIgnoringCase(name, "Connection") && !EqualsIgnoringCase(name, "Server") &&
                 !EqualsIgnoringCase(name, "Date")) {
        res.set_header(name.c_str(), value);
      }
    }
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(response->body, contentType.c_str());
  }

  int boundPort = 0;
  std::string program_;

 private:
  bool IsSuperUser(const httplib::Request& req) const {
    const std::string token = CookieValue(req, kSessionCookie);
    if (token.empty()) return false;
    try {
      Database db = Database::Open(settings_.DatabaseDirectory + "Tallibox.mdb");
      const auto session = FindLiveSessionByToken(db, settings_, token);
      return session && session->accessLevel == "SuperUser";
    } catch (const RequestFailure&) {
      return false;
    }
  }

  static void ForwardProgramErrors(const fs::path& errors) {
    std::ifstream in(errors);
    std::string line;
    std::lock_guard lock(logMutex);
    while (std::getline(in, line)) std::cerr << line << '\n';
  }

  ServerOptions options_;
  std::string settingsFile_;
  SiteSettings settings_;
  std::string programPrefix_;
  RunSlots slots_;
};

std::string ProgramBesideServer() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "tallibox").string();
}

void WriteAccessLog(const httplib::Request& req, const httplib::Response& res) {
  // A request refused before it was routed (a request line too long, say) has no start time.
  const auto now = std::chrono::steady_clock::now();
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - requestStart.value_or(now));
  requestStart.reset();
  const std::time_t wallClock = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&wallClock, &utc);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // The path only: no query string, no cookie, no form value.
  std::string path = req.path.substr(0, 200);
  for (char& c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ' ') c = '?';
  }
  std::lock_guard lock(logMutex);
  std::cout << when << ' ' << (req.remote_addr.empty() ? "-" : req.remote_addr) << ' '
            << (req.method.empty() ? "-" : req.method) << ' ' << (path.empty() ? "-" : path) << ' '
            << res.status << ' ' << res.body.size() << ' ' << took.count() << "ms" << std::endl;
}

}  // namespace

int RunServer(const ServerOptions& options) {
  Site site(options);
  site.program_ = options.program.empty() ? ProgramBesideServer() : options.program;
  if (access(site.program_.c_str(), X_OK) != 0) {
    std::cerr << "tallibox-server: cannot run the program " << site.program_ << '\n';
    return 1;
  }

  // SIGINT and SIGTERM are taken by one thread that stops the server; no other thread sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  httplib::Server server;
  const int threads = options.threads;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  server.set_tcp_nodelay(true);  // small responses go out at once, not after a delayed ACK
  server.set_keep_alive_timeout(5);
  server.set_keep_alive_max_count(20);  // a thread serves a connection: share them fairly
  server.set_payload_max_length(options.maxBodyBytes);

  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    requestStart = std::chrono::steady_clock::now();
    std::size_t headerBytes = 0;
    for (const auto& [name, value] : req.headers) headerBytes += name.size() + value.size() + 4;
    if (req.headers.size() > options.maxHeaderCount || headerBytes > options.maxHeaderBytes) {
      ErrorPage(res, 431, "The request has too many or too large header fields.");
      return httplib::Server::HandlerResponse::Handled;
    }
    for (const char c : req.path) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        ErrorPage(res, 400, "The request's path holds a control character.");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.path.rfind("/zel/", 0) == 0) {
      site.ServeSiteFile(req, res);
    } else if (site.IsProgramPath(req.path)) {
      site.RunProgramFor(req, res, {});
    } else if (req.path == "/") {
      res.set_redirect(site.ProgramPrefix() + "/");
    } else {
      ErrorPage(res, 404, "There is no such page.");
    }
  });

  server.Post(".*", [&](const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) {
    if (!site.IsProgramPath(req.path)) {
      ErrorPage(res, 404, "There is no such page.");
      res.set_header("Connection", "close");
      return;
    }
    CgiCall call;
    bool complete = true;
    if (req.is_multipart_form_data()) {
      std::vector<httplib::MultipartFormData> parts;
      complete = reader(
          [&](const httplib::MultipartFormData& part) {
            parts.push_back(part);
            return true;
          },
          [&](const char* data, size_t length) {
            parts.back().content.append(data, length);
            return true;
          });
      for (const auto& part : parts) {
        if (part.filename.empty()) {
          call.fields.push_back({part.name, part.content, 0, 0, false});
        } else {
          call.uploads.push_back({part.name, part.filename, part.content_type, part.content});
        }
      }
    } else {
      complete = reader([&](const char* data, size_t length) {
        call.body.append(data, length);
        return true;
      });
      if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
        call.fields = ParseUrlEncodedForm(call.body);
      }
    }
    if (!complete) {  // too large, cut short or too slow: the program never sees half a form
      ErrorPage(res, res.status == 413 ? 413 : 400, "The request's body could not be read whole.");
      res.set_header("Connection", "close");
      return;
    }
    site.RunProgramFor(req, res, std::move(call));
  });

  auto otherMethod = [&](const httplib::Request& req, httplib::Response& res) {
    if (site.IsProgramPath(req.path)) {
      CgiCall call;
      call.body = req.body;
      site.RunProgramFor(req, res, std::move(call));
    } else {
      ErrorPage(res, 404, "There is no such page.");
    }
  };
  server.Put(".*", otherMethod);
  server.Delete(".*", otherMethod);
  server.Options(".*", otherMethod);
  server.Patch(".*", otherMethod);

  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) ErrorPage(res, res.status, "The request could not be served.");
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    ErrorPage(res, 500, "The server failed to serve the request.");
  });
  server.set_logger(WriteAccessLog);

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.host);
    if (port < 0) port = 0;
  } else if (!server.bind_to_port(options.host, port)) {
    port = 0;
  }
  if (port == 0) {
    std::cerr << "tallibox-server: cannot listen on " << options.host << ":" << options.port << '\n';
    return 1;
  }
  site.boundPort = port;

  std::thread stopper([&] {
    int signalNumber = 0;
    sigwait(&stopSignals, &signalNumber);
    server.stop();
  });
  {
    std::lock_guard lock(logMutex);
    std::cout << "Quorvane Tallimo: serving " << options.site << " at http://" << options.host << ":"
              << port << "/" << std::endl;
  }
  const bool ok = server.listen_after_bind();
  if (!ok) pthread_kill(stopper.native_handle(), SIGTERM);  // let the stopper end
  stopper.join();
  std::lock_guard lock(logMutex);
  std::cout << "Quorvane Tallimo: stopped" << std::endl;
  return 0;
}

}  // namespace tallibox::server
