/*
 * A Beast parser whose callbacks keep the request line and fields within set limits. It streams
 * the body into a descriptor opened by WriteBodyTo and closes that descriptor when the message
 * ends.
 */
#include "server/request_parser.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tallibox::server {
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

std::string_view View(beast::string_view text) { return {text.data(), text.size()}; }

}  // namespace

RequestParser::~RequestParser() {
  if (body_ >= 0) close(body_);
}

bool RequestParser::WriteBodyTo(const std::filesystem::path& file) {
  // O_EXCL fails if the file already exists; O_CLOEXEC keeps the descriptor from passing to
  // executed programs.
  body_ = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  return body_ >= 0;
}

void RequestParser::on_request_impl(http::verb method, string_view methodText, string_view target,
                                    int version, error_code& ec) {
  method_ = method;
  methodText_ = std::string(View(methodText));
  version_ = static_cast<unsigned>(version);
  // The error stops parsing before an overlong target is copied.
  if (target.size() > maxTarget_) {
    targetTooLong_ = true;
    ec = http::error::bad_target;
    return;
  }
  target_ = std::string(View(target));
}

void RequestParser::on_response_impl(int, string_view, int, error_code& ec) {
  // Only requests are accepted, so a response line is an error.
  ec = http::error::bad_version;
}

void RequestParser::on_field_impl(http::field, string_view name, string_view value,
                                  error_code& ec) {
  if (fields_.size() >= maxFields_) {
    tooManyFields_ = true;
    ec = http::error::header_limit;
    return;
  }
  fields_.emplace_back(std::string(View(name)), std::string(View(value)));
}

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t>&, error_code& ec) {
  // A body that arrives without a file to hold it is refused.
  if (body_ < 0) ec = http::error::unexpected_body;
}

std::size_t RequestParser::on_body_impl(string_view body, error_code& ec) {
  std::size_t done = 0;
  while (done < body.size()) {
    // Writes repeat until the whole piece is on disk, retrying after an interruption; a write of 0
    // counts as EIO, and the bytes written so far are returned.
    const ssize_t n = write(body_, body.data() + done, body.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      bodyFailed_ = true;
      ec = error_code(n < 0 ? errno : EIO, beast::system_category());
      return done;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) {
  return on_body_impl(body, ec);
}

void RequestParser::on_finish_impl(error_code&) {
  if (body_ >= 0) close(body_);
  body_ = -1;
}

}  // namespace tallibox::server
