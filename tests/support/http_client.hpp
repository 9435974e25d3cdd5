// A small HTTP/1.1 client for the server tests, over plain sockets so that a test can also send
// what no well-behaved client would: every call is bounded by a timeout, so a test can never
// hang on a server that stays silent.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallibox::test {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A test-side HTTP/1.1 client over raw loopback sockets: HttpConnection owns one socket plus a
// `pending_` buffer of bytes read but not yet consumed, and Send, Read, WaitFor and ClosedByServer
// each set their own deadline and wait only through poll, so nothing blocks past it. Read takes a
// response head from `pending_`, then the body by chunked coding, Content-Length or the
// connection's close, leaving any later bytes for the next call. HttpClient opens a fresh
// connection per request and builds form, urlencoded and multipart bodies. SameName compares ASCII
// header names without regard to case, as every header lookup here does.
inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Headers stay in the order they arrived, duplicates included, with their names as the server
// spelled them.
struct HttpResponse {
  int status = 0;
  Headers headers;
  std::string body;

  // The first header of that name, or "".
  std::string Header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (SameName(n, name)) return v;
    }
    return {};
  }
  bool HasHeader(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (SameName(n, name)) return true;
    }
    return false;
  }
};

// One connection to 127.0.0.1 (or another loopback address as its source).
class HttpConnection {
 public:
  using Clock = std::chrono::steady_clock;

  // Any failure of socket, bind or connect leaves `fd_` at -1 and Connected() false; nothing is
  // thrown.
  explicit HttpConnection(int port, const std::string& source = "",
                          std::chrono::milliseconds timeout = std::chrono::seconds(10))
      : timeout_(timeout) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    // Binding to another loopback address with port 0 lets the kernel choose the port, so the
    // server sees a different client address.
    if (!source.empty()) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, source.c_str(), &local.sin_addr);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        Drop();
        return;
      }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      Drop();
      return;
    }
    // TCP_NODELAY sends small writes at once; O_NONBLOCK comes only after connect, so that later
    // send and recv return EAGAIN instead of blocking and the poll deadlines govern all waiting.
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~HttpConnection() { Drop(); }
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;
  // The source is left at -1 so its destructor closes nothing, and unread bytes in `pending_` move
  // with the socket.
  HttpConnection(HttpConnection&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)),
        timeout_(other.timeout_),
        pending_(std::move(other.pending_)) {}
  HttpConnection& operator=(HttpConnection&& other) noexcept {
    if (this != &other) {
      Drop();
      fd_ = std::exchange(other.fd_, -1);
      timeout_ = other.timeout_;
      pending_ = std::move(other.pending_);
    }
    return *this;
  }

  bool Connected() const { return fd_ >= 0; }

  // Sends all of `bytes`, unless the server answers or closes first: then it stops and
  // returns false (the answer stays to be read).
  bool Send(std::string_view bytes) {
    // One deadline for the whole send, not for each chunk written.
    const auto deadline = Clock::now() + timeout_;
    while (!bytes.empty() && fd_ >= 0) {
      pollfd p{fd_, POLLIN | POLLOUT, 0};
      if (poll(&p, 1, Left(deadline)) <= 0) return false;
      // Readable data, an error or a hangup means the server has answered or closed, so the rest
      // is not sent.
      if (p.revents & (POLLIN | POLLERR | POLLHUP)) return false;
      const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return bytes.empty();
  }

  // Reads one response (100 Continue skipped); nothing when the connection closes or the time
  // runs out first. `headOnly`: the answer to a HEAD request, which has no body.
  std::optional<HttpResponse> Read(bool headOnly = false) {
    // The deadline covers the whole response, any skipped 100 Continue heads included.
    const auto deadline = Clock::now() + timeout_;
    while (true) {
      std::size_t end;
      while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
        if (!Fill(deadline)) return std::nullopt;
      }
      HttpResponse response;
      const std::string head = pending_.substr(0, end);
      // Four more bytes drop the blank line; what remains in `pending_` is the body or later
      // responses.
      pending_.erase(0, end + 4);
      std::size_t at = head.find("\r\n");
      const std::string statusLine = head.substr(0, at);
      // A status line such as "HTTP/1.1 200 OK" has its code at offsets 9 to 11, so 12 characters
      // is the least that holds one.
      if (statusLine.size() < 12 || statusLine.compare(0, 5, "HTTP/") != 0) return std::nullopt;
      response.status = std::stoi(statusLine.substr(9, 3));
      // `at` points at the CRLF before each header line; lines without a colon are skipped, and
      // only spaces after the colon are trimmed.
      while (at != std::string::npos) {
        const std::size_t next = head.find("\r\n", at + 2);
        const std::string line =
            head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
          std::size_t start = colon + 1;
          while (start < line.size() && line[start] == ' ') ++start;
          response.headers.emplace_back(line.substr(0, colon), line.substr(start));
        }
        at = next;
      }
      if (response.status == 100) continue;
      // These answers carry no body, so the response ends with its head.
      if (headOnly || response.status == 204 || response.status == 304) return response;
      if (SameName(response.Header("Transfer-Encoding"), "chunked")) {
        // Each chunk is a hex size line, the data and a CRLF: for "5\r\nhello\r\n" lineEnd is 1
        // and 1+2+5+2 = 10 bytes are needed; the zero chunk "0\r\n\r\n" ends the body after
        // exactly 5 bytes.
        while (true) {
          std::size_t lineEnd;
          while ((lineEnd = pending_.find("\r\n")) == std::string::npos) {
            if (!Fill(deadline)) return std::nullopt;
          }
          const std::size_t size = std::stoul(pending_.substr(0, lineEnd), nullptr, 16);
          while (pending_.size() < lineEnd + 2 + size + 2) {
            if (!Fill(deadline)) return std::nullopt;
          }
          response.body += pending_.substr(lineEnd + 2, size);
          pending_.erase(0, lineEnd + 2 + size + 2);
          if (size == 0) return response;
        }
      }
      // Bytes beyond the length stay in `pending_` for the next Read on this connection.
      if (response.HasHeader("Content-Length")) {
        const std::size_t length = std::stoul(response.Header("Content-Length"));
        while (pending_.size() < length) {
          if (!Fill(deadline)) return std::nullopt;
        }
        response.body = pending_.substr(0, length);
        pending_.erase(0, length);
        return response;
      }
      // With neither framing, the body is whatever came before the close, or before the deadline,
      // which returns a partial body rather than nothing.
      while (Fill(deadline)) {
      }
      response.body = std::move(pending_);
      pending_.clear();
      return response;
    }
  }

  // Reads until `text` has come, and drops everything up to its end; false when it does not
  // come in time.
  bool WaitFor(std::string_view text) {
    const auto deadline = Clock::now() + timeout_;
    std::size_t at;
    while ((at = pending_.find(text)) == std::string::npos) {
      if (!Fill(deadline)) return false;
    }
    pending_.erase(0, at + text.size());
    return true;
  }

  // Whether the server closes the connection (or resets it) within `within`, reading and
  // dropping whatever comes before.
  bool ClosedByServer(std::chrono::milliseconds within) {
    // A quiet window gives false; data that comes is read and dropped, and an orderly close (0) or
    // any error other than EAGAIN or EINTR, such as a reset, counts as closed.
    const auto deadline = Clock::now() + within;
    while (fd_ >= 0) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, Left(deadline));
      if (ready <= 0) return false;
      char chunk[4096];
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
    // A socket already dropped counts as closed.
    return true;
  }

 private:
  // Clamped at 0 because a negative timeout makes poll wait forever; a passed deadline makes poll
  // return at once.
  static int Left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
  }
  // Reads more into pending_; false on close, error or time-out.
  bool Fill(Clock::time_point deadline) {
    // One successful recv is enough to return true, so callers loop until what they need is in
    // `pending_`.
    while (fd_ >= 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, Left(deadline)) <= 0) return false;
      char chunk[65536];
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n > 0) {
        pending_.append(chunk, static_cast<std::size_t>(n));
        return true;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return false;
    }
    return false;
  }
  void Drop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  std::chrono::milliseconds timeout_;
  std::string pending_;
};

// Unreserved characters stay, space becomes '+', every other byte becomes %XX in upper case: "a
// b&" gives "a+b%26".
inline std::string UrlEncode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // The high nibble, then the low one; as unsigned char, a byte such as 0xC3 gives "%C3".
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

// An empty fileName or contentType leaves that part out of the item's headers.
struct MultipartItem {
  std::string name;
  std::string content;
  std::string fileName;
  std::string contentType;
};

// Requests on a new connection each, as a browser's first visit would send them.
class HttpClient {
 public:
  // Each request gets its own connection with this timeout, twice HttpConnection's default.
  explicit HttpClient(int port, std::chrono::milliseconds timeout = std::chrono::seconds(20))
      : port_(port), timeout_(timeout) {}

  std::optional<HttpResponse> Request(const std::string& method, const std::string& path,
                                      const Headers& headers = {}, const std::string& body = "",
                                      bool withLength = false) {
    HttpConnection connection(port_, "", timeout_);
    if (!connection.Connected()) return std::nullopt;
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
    // Post passes `withLength`, so a POST with an empty body still sends "Content-Length: 0".
    if (!body.empty() || withLength)
      text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // With the connection closing, a response with neither length nor chunking ends at the close.
    text += "Connection: close\r\n\r\n";
    // The result of Send is ignored: a server that answers before the body is sent still has its
    // answer read.
    connection.Send(text + body);
    return connection.Read(method == "HEAD");
  }
  std::optional<HttpResponse> Get(const std::string& path, const Headers& headers = {}) {
    return Request("GET", path, headers);
  }
  std::optional<HttpResponse> Head(const std::string& path) { return Request("HEAD", path); }
  std::optional<HttpResponse> Post(const std::string& path, const std::string& body,
                                   const std::string& contentType, Headers headers = {}) {
    headers.emplace_back("Content-Type", contentType);
    return Request("POST", path, headers, body, true);
  }
  std::optional<HttpResponse> PostForm(const std::string& path, const Headers& fields,
                                       const Headers& headers = {}) {
    std::string body;
    for (const auto& [name, value] : fields) {
      // Fields are joined with '&' in the given order, duplicates kept.
      body += (body.empty() ? "" : "&") + UrlEncode(name) + "=" + UrlEncode(value);
    }
    return Post(path, body, "application/x-www-form-urlencoded", headers);
  }
  std::optional<HttpResponse> PostMultipart(const std::string& path,
                                            const std::vector<MultipartItem>& items) {
    // The boundary is fixed, so no item's content may contain it; names and file names go between
    // the quotes as they are.
    const std::string boundary = "----TallimoTestBoundary7MA4YWxk";
    std::string body;
    for (const MultipartItem& item : items) {
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + item.name + "\"";
      if (!item.fileName.empty()) body += "; filename=\"" + item.fileName + "\"";
      body += "\r\n";
      if (!item.contentType.empty()) body += "Content-Type: " + item.contentType + "\r\n";
      body += "\r\n" + item.content + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return Post(path, body, "multipart/form-data; boundary=" + boundary);
  }

 private:
  int port_;
  std::chrono::milliseconds timeout_;
};

}  // namespace tallibox::test
