// The server's responses: a body that is a slice of a shared text (a cached site file, a page)
// or of an open file, the reply that says what becomes of the connection after it, and the
// error pages.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallibox::server {

// An open file descriptor, closed with its last owner.
struct FileHandle {
  explicit FileHandle(int descriptor) : fd(descriptor) {}
  ~FileHandle();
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
    using const_buffers_type = boost::asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body)
        : body_(body) {}

    void init(boost::beast::error_code& ec) { ec = {}; }
    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec);

   private:
    const value_type& body_;
    std::uint64_t sent_ = 0;
    std::vector<char> chunk_;
  };
};

using Response = boost::beast::http::response<SliceBody>;

// A response, and what becomes of the connection after it.
struct Reply {
  Response message;
  bool close = false;   // the connection ends after this response
  bool linger = false;  // ... and the request's body was never read: drain it a while first
};

// Sets the status and its reason phrase.
void SetStatus(Response& res, int status);
// Makes `text` the body, with its Content-Type and Content-Length.
void SetText(Response& res, std::string text, std::string_view contentType);

// A small HTML page saying what went wrong; never cached, running no script.
Reply ErrorReply(int status, const std::string& message);
// An error page after which the connection cannot go on: what follows the head is not
// understood.
Reply Refusal(int status, const std::string& message);

}  // namespace tallibox::server
