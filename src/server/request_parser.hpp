// A request as Beast's parser reads it: the head's fields counted as they are parsed (the
// parser refuses the one too many before it is stored), the target's length checked before it
// is kept, the body written to a file as it comes, never held in memory whole.
#pragma once

#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tallibox::server {

class RequestParser : public boost::beast::http::basic_parser<true> {
 public:
  RequestParser(std::size_t maxFields, std::size_t maxTarget)
      : maxFields_(maxFields), maxTarget_(maxTarget) {}
  ~RequestParser() override;

  boost::beast::http::verb Method() const { return method_; }
  const std::string& MethodText() const { return methodText_; }
  const std::string& Target() const { return target_; }
  unsigned Version() const { return version_; }
  const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }
  bool TooManyFields() const { return tooManyFields_; }
  bool TargetTooLong() const { return targetTooLong_; }

  // Where the body goes; without a file a body is an error.
  bool WriteBodyTo(const std::filesystem::path& file);
  bool BodyFailed() const { return bodyFailed_; }

 private:
  using error_code = boost::beast::error_code;
  using string_view = boost::beast::string_view;

  void on_request_impl(boost::beast::http::verb method, string_view methodText, string_view target,
                       int version, error_code& ec) override;
  void on_response_impl(int, string_view, int, error_code& ec) override;
  void on_field_impl(boost::beast::http::field, string_view name, string_view value,
                     error_code& ec) override;
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code& ec) override;
  std::size_t on_body_impl(string_view body, error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) override;
  void on_finish_impl(error_code&) override;

  std::size_t maxFields_;
  std::size_t maxTarget_;
  boost::beast::http::verb method_ = boost::beast::http::verb::unknown;
  std::string methodText_;
  std::string target_;
  unsigned version_ = 11;
  std::vector<std::pair<std::string, std::string>> fields_;
  bool tooManyFields_ = false;
  bool targetTooLong_ = false;
  int body_ = -1;
  bool bodyFailed_ = false;
};

}  // namespace tallibox::server
