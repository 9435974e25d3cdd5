// tallibox-server as a child process of a test, on a loopback port, with a temporary folder
// (TMPDIR) of its own beside its log, which it leaves alone.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.hpp"
#include "support/http_client.hpp"

namespace tallibox::test {

inline const std::string kServer = TALLIBOX_SERVER_BINARY;

// Stopped with SIGTERM when it goes out of scope.
class RunningServer {
 public:
  // `listen`: "127.0.0.1:0" picks a free port; `extraEnvironment`: "NAME=value" entries.
  RunningServer(const fs::path& site, const std::vector<std::string>& extraArgs, const fs::path& log,
                const std::string& listen = "127.0.0.1:0",
                const std::vector<std::string>& extraEnvironment = {})
      : site_(site), log_(log) {
    std::vector<std::string> args{kServer, "--site", site.string(), "--listen", listen};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    fs::create_directories(TempFolder());
    fs::remove(log);  // the address is read from it: nothing of an earlier server's
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "TMPDIR=" + TempFolder().string()};
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(out, 2);
      execve(kServer.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    // The first line names the address; a server that cannot start ends instead.
    for (int i = 0; i < 500 && port_ == 0; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      const std::string text = ReadFile(log);
      port_ = PortAfter(text, " at http://127.0.0.1:");
      if (port_ == 0) port_ = PortAfter(text, " at https://127.0.0.1:");
      redirectPort_ = PortAfter(text, "sending http://127.0.0.1:");
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~RunningServer() { Stop(); }
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  // Sends `signal` and waits for the server to end; returns its exit status.
  int Stop(int signal = SIGTERM) {
    if (pid_ <= 0) return exitStatus_;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitStatus_;
  }
  int Port() const { return port_; }
  // The port of the listener that sends plain requests on to HTTPS (--redirect-http).
  int RedirectPort() const { return redirectPort_; }
  pid_t Pid() const { return pid_; }
  HttpClient Client() const { return HttpClient(port_); }
  HttpConnection Connect(const std::string& source = "",
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return HttpConnection(port_, source, timeout);
  }
  std::string Log() const { return ReadFile(log_); }
  // Waits for the log to hold `text` (the access log is written in batches, four times a
  // second); false when it does not come within `within`.
  bool LogHas(const std::string& text,
              std::chrono::milliseconds within = std::chrono::seconds(3)) const {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (Log().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // The server's TMPDIR.
  fs::path TempFolder() const { return log_.parent_path() / ("tmp-" + log_.filename().string()); }
  // The server's private folder, for the requests' files, inside `parent`: the site's folder
  // unless $XDG_RUNTIME_DIR names another.
  fs::path PrivateFolderIn(const fs::path& parent) const {
    return parent / ("tallibox-server-127.0.0.1-" + std::to_string(port_));
  }
  fs::path PrivateFolder() const { return PrivateFolderIn(site_); }

 private:
  static int PortAfter(const std::string& text, const std::string& marker) {
    const std::size_t at = text.find(marker);
    return at == std::string::npos ? 0 : std::stoi(text.substr(at + marker.size()));
  }

  fs::path site_;
  fs::path log_;
  pid_t pid_ = 0;
  int port_ = 0;
  int redirectPort_ = 0;
  int exitStatus_ = -1;
};

// Whether the process has ended (gone, or a zombie that nobody has reaped yet).
inline bool ProcessEnded(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

}  // namespace tallibox::test
