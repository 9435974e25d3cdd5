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

struct FormPart {
  std::string name;
  std::string value;           // decoded
  std::size_t rawOffset = 0;   // where the encoded value stands in the body
  std::size_t rawLength = 0;
  bool hasRawPosition = false;
};

struct UploadPart {
  std::string name;
  std::string fileName;  // as the browser sent it
  std::string contentType;
  std::string data;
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
  std::string body;  // raw, for the content file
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

// Decodes an application/x-www-form-urlencoded body; every value keeps its raw position.
// Throws BadRequest when it holds more than kMaxFormFieldsRead fields.
std::vector<FormPart> ParseUrlEncodedForm(std::string_view body);

// The boundary parameter of a multipart/form-data Content-Type; empty when there is none.
std::string MultipartBoundary(std::string_view contentType);

// Splits a multipart/form-data body into the call's fields and uploads, in the order they came.
// A part with a file name (even an empty one is a field) is an upload. Throws BadRequest when
// the body is not a well-formed multipart body with this boundary, or holds more than
// kMaxFormFieldsRead fields or kMaxFormFilesRead files.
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
