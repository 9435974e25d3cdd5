// The Windows CGI 1.1 side of the web server: the CGI profile file written for each request,
// with the form's fields in [Form Literal], [Form External], [Form Huge] and [Form File].
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cgi/cgi_request.hpp"

namespace tallibox::server {

// A request the profile cannot describe (answered with 400).
class BadRequest : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A form field as the body holds it: the value is a view of the body, never copied out of it
// whole, and decoded only where it is written.
struct FormPart {
  std::string name;            // decoded
  std::string_view raw;        // the value as it stands in the body
  bool urlEncoded = false;     // `raw` holds %XX escapes and "+" for blanks
  std::size_t rawOffset = 0;   // where `raw` stands in the body
  bool hasRawPosition = false;

  // The value as the browser meant it.
  std::string Value() const;
  // Its length, counted without decoding it.
  std::size_t Length() const;
};

struct UploadPart {
  std::string name;
  std::string fileName;  // as the browser sent it
  std::string contentType;
  std::string_view data;  // a view of the body
};

struct CgiCall {
  std::string method;
  std::string protocol = "HTTP/1.1";
  std::string executablePath;  // the program's URL path
  std::string logicalPath;     // the decoded path after it
  std::string queryString;
  std::vector<std::pair<std::string, std::string>> headers;  // as received
  std::string remoteAddress;
  bool https = false;          // the client sent the request over HTTPS: [CGI] HTTPS=on
  std::string serverName;
  int serverPort = 0;
  std::string serverSoftware;
  std::string serverAdmin;
  bool keepAlive = false;
  // The raw body, for the content file: a view of what the caller keeps (for a request of the
  // server, its content file, mapped), as the form's parts are.
  std::string_view body;
  // When set, the content file already holds `body` here and is not written again.
  std::filesystem::path bodyFile;
  std::vector<FormPart> fields;
  std::vector<UploadPart> uploads;
};

inline constexpr std::size_t kLiteralValueLimit = 254;
inline constexpr std::size_t kHugeValueLimit = 65535;

// A form with more fields or more files than the program reads cannot be one of its own pages':
// it is refused while it is split, before it costs memory for every part and a file for every
// long value or file part.
inline constexpr std::size_t kMaxFormFieldsRead = tallibox::kMaxFormFields;
inline constexpr std::size_t kMaxFormFilesRead = tallibox::kMaxUploadEntries;

// Splits an application/x-www-form-urlencoded body into its fields, whose values are views of
// `body` at their raw positions. Throws BadRequest when it holds more than kMaxFormFieldsRead
// fields.
std::vector<FormPart> ParseUrlEncodedForm(std::string_view body);

// The boundary parameter of a multipart/form-data Content-Type; empty when there is none.
std::string MultipartBoundary(std::string_view contentType);

// Splits a multipart/form-data body into the call's fields and uploads, in the order they came,
// as views of `body`. A part with a file name (even an empty one is a field) is an upload.
// Throws BadRequest when the body is not a well-formed multipart body with this boundary, or
// holds more than kMaxFormFieldsRead fields or kMaxFormFilesRead files.
void ParseMultipartForm(std::string_view body, std::string_view boundary, CgiCall& call);

// A form field name that a profile key can hold as it is.
bool IsProfileKeyName(std::string_view name);

// Writes the profile, the content file and the external and upload files into `dir` (a private
// folder of this request); returns the profile's path. Names the output file `dir`/output. No
// value carries a line break into the profile: control characters in header values and in the
// file names and types of uploads become "?".
std::filesystem::path WriteCgiProfile(const std::filesystem::path& dir, const CgiCall& call,
                                      long gmtOffsetSeconds);

}  // namespace tallibox::server
