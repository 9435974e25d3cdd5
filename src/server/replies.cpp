/*
 * Builds HTTP responses whose body is a byte range of either a shared string or an open file, and
 * streams that range through Beast's body writer. SetStatus and SetText fill in a response.
 * ErrorReply builds a small error page, and Refusal also marks the connection to close after
 * draining the unread body.
 */
#include "server/replies.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cgi/response.hpp"

namespace tallibox::server {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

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
  // For codes not listed, Beast's phrase is used; one starting with '<' is taken as Beast having
  // none, and the code's class decides: 599 gives Server Error, 450 Request Error.
  const beast::string_view known =
      http::obsolete_reason(http::int_to_status(static_cast<unsigned>(status)));
  if (!known.empty() && known.front() != '<') return known.data();
  return status >= 500 ? "Server Error" : status >= 400 ? "Request Error" : "Other";
}

}  // namespace

FileHandle::~FileHandle() {
  if (fd >= 0) close(fd);
}

boost::optional<std::pair<SliceBody::writer::const_buffers_type, bool>> SliceBody::writer::get(
    beast::error_code& ec) {
  ec = {};
  if (sent_ >= body_.length) return boost::none;
  if (body_.text) {
    sent_ = body_.length;
    // A text slice goes out as one buffer, with no more to follow.
    return {{net::const_buffer(body_.text->data() + body_.offset, body_.length), false}};
  }
  if (chunk_.empty()) {
    // The buffer is allocated once, at most 64 KiB: a 100000-byte slice reads 65536 bytes, then
    // 34464 with no more to follow.
    chunk_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(body_.length, 64u << 10)));
  }
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(chunk_.size(), body_.length - sent_));
  const ssize_t n =
      pread(body_.file->fd, chunk_.data(), want, static_cast<off_t>(body_.offset + sent_));
  // A read of 0 means the file ended before the slice did, and it is reported as EIO.
  if (n <= 0) {
    ec = beast::error_code(n < 0 ? errno : EIO, beast::system_category());
    return boost::none;
  }
  sent_ += static_cast<std::uint64_t>(n);
  return {{net::const_buffer(chunk_.data(), static_cast<std::size_t>(n)), sent_ < body_.length}};
}

void SetStatus(Response& res, int status) {
  res.result(static_cast<unsigned>(status));
  res.reason(Reason(status));
}

void SetText(Response& res, std::string text, std::string_view contentType) {
  res.set(http::field::content_type, contentType);
  auto shared = std::make_shared<const std::string>(std::move(text));
  // The body is the whole string, from offset 0.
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
  // The message is placed in the paragraph as given.
  SetText(reply.message,
          "<!DOCTYPE html>\n<html><head><title>" + line + "</title></head>\n<body><h1>" + line +
              "</h1>\n<p>" + message + "</p></body></html>\n",
          "text/html; charset=utf-8");
  return reply;
}

Reply Refusal(int status, const std::string& message) {
  Reply reply = ErrorReply(status, message);
  reply.close = true;
  reply.linger = true;
  return reply;
}

}  // namespace tallibox::server
