// What the HTTPS and proxy tests run beside the server: openssl (certificates made in the test,
// and a client that holds one connection open), curl, and a free port for another listener.
// Every command runs under `timeout`, so that a test can never hang on one.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/harness.hpp"

namespace tallibox::test {

struct CommandResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};

// Runs a shell command (its words are test-made paths and values, never quoted input).
inline CommandResult RunCommand(const std::string& command, int seconds = 30) {
  CommandResult result;
  FILE* pipe = popen(("timeout " + std::to_string(seconds) + " " + command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char chunk[4096];
  std::size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return result;
}

inline bool HaveTool(const std::string& name) {
  return RunCommand("sh -c 'command -v " + name + "'").exitCode == 0;
}

// A certificate authority (root and intermediate) and a server certificate for 127.0.0.1 and
// localhost that it signed: `chain` holds the server's certificate and then the intermediate
// one, as a server sends them.
struct Certificates {
  fs::path root;   // the authority a client trusts
  fs::path chain;  // server certificate + intermediate
  fs::path key;    // the server's private key
};

inline Certificates MakeCertificates(const fs::path& dir, const std::string& name) {
  const fs::path d = dir / name;
  fs::create_directories(d);
  const std::string p = d.string() + "/";
  WriteFile(d / "ca.ext", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n");
  WriteFile(d / "server.ext",
            "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
            "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
  const std::string key = "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ";
  const std::vector<std::string> commands = {
      key + p + "root.key",
      "openssl req -x509 -new -key " + p + "root.key -out " + p + "root.pem -days 2 -subj /CN=" +
          name + "-root -addext basicConstraints=critical,CA:TRUE -addext "
          "keyUsage=critical,keyCertSign,cRLSign",
      key + p + "intermediate.key",
      "openssl req -new -key " + p + "intermediate.key -out " + p + "intermediate.csr -subj /CN=" +
          name + "-intermediate",
      "openssl x509 -req -in " + p + "intermediate.csr -CA " + p + "root.pem -CAkey " + p +
          "root.key -CAcreateserial -out " + p + "intermediate.pem -days 2 -extfile " + p + "ca.ext",
      key + p + "server.key",
      "openssl req -new -key " + p + "server.key -out " + p + "server.csr -subj /CN=localhost",
      "openssl x509 -req -in " + p + "server.csr -CA " + p + "intermediate.pem -CAkey " + p +
          "intermediate.key -CAcreateserial -out " + p + "server.pem -days 2 -extfile " + p +
          "server.ext",
  };
  for (const std::string& command : commands) {
    const CommandResult r = RunCommand(command);
    if (r.exitCode != 0) ADD_FAILURE() << command << "\n" << r.output;
  }
  WriteFile(d / "chain.pem", ReadFile(d / "server.pem") + ReadFile(d / "intermediate.pem"));
  return {d / "root.pem", d / "chain.pem", d / "server.key"};
}

// An answer as curl got it.
struct CurlAnswer {
  int exitCode = -1;
  int status = 0;
  std::string headers;  // every header line as it came
  std::string body;
  std::string errors;

  // The value of the first header of that name (in any case; HTTP/2 sends names in lower
  // case), or "".
  std::string Header(const std::string& name) const {
    const std::string lower = Lower(headers), wanted = "\r\n" + Lower(name) + ":";
    const std::size_t at = lower.find(wanted);
    if (at == std::string::npos) return {};
    std::size_t start = at + wanted.size();
    while (start < headers.size() && headers[start] == ' ') ++start;
    return headers.substr(start, headers.find("\r\n", start) - start);
  }
  bool HasHeader(const std::string& name) const {
    return Lower(headers).find("\r\n" + Lower(name) + ":") != std::string::npos;
  }

 private:
  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
};

// curl with `arguments` (the URL among them), its answer's head and body kept apart.
inline CurlAnswer Curl(const fs::path& scratch, const std::string& arguments) {
  static int counter = 0;
  const std::string n = std::to_string(++counter);
  const fs::path head = scratch / ("curl-head-" + n), body = scratch / ("curl-body-" + n);
  const CommandResult r = RunCommand("curl -sS --max-time 10 -D " + head.string() + " -o " +
                                     body.string() + " " + arguments);
  CurlAnswer answer;
  answer.exitCode = r.exitCode;
  answer.errors = r.output;
  answer.headers = "\r\n" + ReadFile(head);
  answer.body = ReadFile(body);
  // "HTTP/1.1 200 OK" or "HTTP/2 200".
  const std::size_t space = answer.headers.find(' ');
  if (space != std::string::npos) answer.status = std::atoi(answer.headers.c_str() + space + 1);
  return answer;
}

// A loopback port that was free a moment ago.
inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// A child process whose standard input the test writes and whose standard output it reads:
// `openssl s_client` holding one TLS connection open across several requests. Killed when it
// goes out of scope.
class PipedChild {
 public:
  explicit PipedChild(std::vector<std::string> args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
  }
  ~PipedChild() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;

  bool Write(const std::string& text) {
    return input_ >= 0 && write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // Reads until `text` has come (true), or the output ends or the time runs out (false); what
  // was read up to the end of `text` is dropped.
  bool WaitFor(const std::string& text, std::chrono::milliseconds within = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    std::size_t at;
    while ((at = pending_.find(text)) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || output_ < 0) return false;
      pollfd p{output_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char chunk[4096];
      const ssize_t n = read(output_, chunk, sizeof chunk);
      if (n == 0) return false;
      if (n > 0) pending_.append(chunk, static_cast<std::size_t>(n));
    }
    pending_.erase(0, at + text.size());
    return true;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
};

}  // namespace tallibox::test
