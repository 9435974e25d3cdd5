/*
 * Turns one request into a Windows CGI profile and the files it names. ParseUrlEncodedForm and
 * ParseMultipartForm split a form body into FormPart and UploadPart views of the caller's body.
 * WriteCgiProfile then writes the content file, a file for each long or awkward field value and
 * each upload, and last request.ini, which names them all. Field values are decoded only while the
 * profile is written. A value that would break a profile line is quoted, has characters replaced
 * with "?", or goes to its own file. The parts are views, so the body must outlive both parsing
 * and writing.
 */
#include "server/wincgi_profile.hpp"

#include <fstream>
#include <optional>

#include "platform/profile_file.hpp"

namespace tallibox::server {
namespace fs = std::filesystem;
namespace {

// Returns the value of one hexadecimal digit in either case, or -1, so callers can reject a
// non-digit with a single >= 0 test.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A %XX escape begins at `i` (a stray "%" stands for itself).
bool IsEscapeAt(std::string_view text, std::size_t i) {
  // The check i + 2 < size comes before the two digits are read, so "a%2" is a stray percent sign
  // followed by "2", and nothing past the end is read.
  return text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
         HexValue(text[i + 2]) >= 0;
}

// Decodes form text: "+" becomes a blank and each valid %XX becomes its byte, so "a+b%21" gives "a
// b!", while an invalid escape such as "%zz" is copied unchanged.
std::string DecodeFormText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (IsEscapeAt(text, i)) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      // Skips the two hex digits; the loop's ++i then moves past the escape.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Only ASCII control bytes count: below 0x20, and DEL. Bytes from 0x80 up pass, so UTF-8 text is
// kept.
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// A value of [CGI] or [Extra Headers]: control characters cannot stand in a profile line, and a
// value whose ends the reader would trim or unquote is quoted once more.
std::string ProfileText(std::string_view value) {
  std::string text(value);
  for (char& c : text) {
    // A control character is replaced rather than dropped, so the length stays the same and no CR
    // or LF can end the profile line early.
    if (IsControl(c)) c = '?';
  }
  // Quotes a value with a leading or trailing blank, or one already wrapped in a matching pair of
  // quotes: 'x' becomes "'x'", so a reader that strips one pair gets back 'x'.
  const bool needsQuotes =
      !text.empty() && (text.front() == ' ' || text.back() == ' ' ||
                        ((text.front() == '"' || text.front() == '\'') && text.size() >= 2 &&
                         text.back() == text.front()));
  return needsQuotes ? "\"" + text + "\"" : text;
}

// A form value that can stand in [Form Literal] and read back exactly.
bool IsLiteralValue(std::string_view value) {
  // Values this refuses go to [Form External] instead: over-long ones, and those with control
  // characters, a double quote, edge blanks or a surrounding pair of single quotes.
  if (value.size() > kLiteralValueLimit) return false;
  for (const char c : value) {
    if (IsControl(c) || c == '"') return false;
  }
  if (!value.empty() && (value.front() == ' ' || value.back() == ' ')) return false;
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') return false;
  return true;
}

// Checks for an HTTP token of letters, digits and the listed symbols. A header whose name fails is
// left out of the profile, so it cannot break a key=value line.
bool IsHeaderToken(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// Creates or truncates the file. The stream is checked after close, so a failed final flush also
// throws runtime_error.
void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The [CGI] keys that request headers fill; every other header goes to [Extra Headers].
const std::pair<const char*, const char*> kHeaderKeys[] = {
    {"Referer", "Referer"},          {"User-Agent", "User Agent"}, {"From", "From"},
    {"Content-Type", "Content Type"}, {"Range", "Request Range"},
};

}  // namespace

// Returns a fresh string either way; decoding happens only here, on demand.
std::string FormPart::Value() const {
  return urlEncoded ? DecodeFormText(raw) : std::string(raw);
}

// Each valid escape turns three characters into one, so 2 is subtracted per escape, and "+" keeps
// its length. Raw "a%20b" (5 characters) gives 3, the size Value() would return.
std::size_t FormPart::Length() const {
  if (!urlEncoded) return raw.size();
  std::size_t length = raw.size();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (IsEscapeAt(raw, i)) length -= 2;
  }
  return length;
}

// The media type before the first ';' must be multipart/form-data, with case ignored and trailing
// blanks trimmed. Returns the first boundary parameter without quotes: `multipart/form-data;
// boundary="ab"` gives "ab".
std::string MultipartBoundary(std::string_view contentType) {
  std::string_view rest = contentType;
  const std::size_t semicolon = rest.find(';');
  std::string_view type = rest.substr(0, semicolon);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  if (!EqualsIgnoringCase(type, "multipart/form-data") || semicolon == std::string_view::npos) {
    return {};
  }
  rest.remove_prefix(semicolon + 1);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(';'), rest.size());
    std::string_view parameter = rest.substr(0, end);
    // The min keeps remove_prefix in range for the last parameter, which has no ';' after it.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    while (!parameter.empty() && parameter.front() == ' ') parameter.remove_prefix(1);
    const std::size_t eq = parameter.find('=');
    if (eq == std::string_view::npos || !EqualsIgnoringCase(parameter.substr(0, eq), "boundary")) {
      continue;
    }
    std::string_view value = parameter.substr(eq + 1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // A boundary that is empty or longer than 200 characters counts as none; ParseMultipartForm
    // throws BadRequest on the empty result.
    if (value.empty() || value.size() > 200) return {};
    return std::string(value);
  }
  return {};
}

namespace {

// The value of a Content-Disposition parameter ("name", "filename"): quoted or a bare token.
// Browsers send a quote inside a name as %22 and a backslash as it is (old ones send a file's
// whole Windows path), so a backslash escapes nothing. No value when the parameter is absent.
std::optional<std::string> DispositionParameter(std::string_view header, std::string_view wanted) {
  // Walks the parameters after the first ';' and reads each value whole before comparing its name,
  // so a ';' inside a quoted value does not start a new parameter.
  std::size_t at = header.find(';');
  while (at != std::string_view::npos && at < header.size()) {
    ++at;
    while (at < header.size() && (header[at] == ' ' || header[at] == '\t')) ++at;
    const std::size_t eq = header.find('=', at);
    // A parameter without '=' ends the search, even when the wanted one would follow it.
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view name = header.substr(at, eq - at);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string value;
    std::size_t i = eq + 1;
    while (i < header.size() && header[i] == ' ') ++i;
    if (i < header.size() && header[i] == '"') {
      // Reads up to the next quote. An unterminated quote takes the rest of the header, and `at`
      // becomes npos, which ends the loop.
      for (++i; i < header.size() && header[i] != '"'; ++i) value += header[i];
      at = header.find(';', i);
    } else {
      const std::size_t end = std::min(header.find(';', i), header.size());
      value = std::string(header.substr(i, end - i));
      while (!value.empty() && value.back() == ' ') value.pop_back();
      at = end;
    }
    // When a parameter appears more than once, the first match wins.
    if (EqualsIgnoringCase(name, wanted)) return value;
  }
  return std::nullopt;
}

}  // namespace

// Parts are found by searching for CRLF followed by the delimiter, so the content may contain the
// boundary text anywhere except just after a line break. Each part's content excludes that CRLF.
void ParseMultipartForm(std::string_view body, std::string_view boundary, CgiCall& call) {
  if (boundary.empty()) throw BadRequest("a multipart body without a boundary");
  const std::string delimiter = "--" + std::string(boundary);
  const std::string nextDelimiter = "\r\n" + delimiter;
  // The first delimiter starts the body or a line after a preamble.
  std::size_t at = 0;
  if (body.substr(0, delimiter.size()) != delimiter) {
    at = body.find(nextDelimiter);
    if (at == std::string_view::npos) throw BadRequest("a multipart body without its boundary");
    // Skips the CRLF so that `at` points at the delimiter, as it does when the body starts with
    // one.
    at += 2;
  }
  while (true) {
    at += delimiter.size();
    // Anything after the closing delimiter is ignored.
    if (body.substr(at, 2) == "--") return;  // the closing delimiter
    // Transport padding may follow a delimiter before its line end.
    while (at < body.size() && (body[at] == ' ' || body[at] == '\t')) ++at;
    if (body.substr(at, 2) != "\r\n") throw BadRequest("a malformed multipart delimiter");
    at += 2;
    // A part with no headers starts directly with CRLF, and its content begins two bytes later
    // instead of four.
    const std::size_t headersEnd =
        body.substr(at, 2) == "\r\n" ? at : body.find("\r\n\r\n", at);
    if (headersEnd == std::string_view::npos) throw BadRequest("a multipart part without a body");
    std::string_view headers = body.substr(at, headersEnd - at);
    const std::size_t contentStart = headersEnd + (headersEnd == at ? 2 : 4);
    // The search starts at contentStart, so an empty part is found when its delimiter follows at
    // once.
    const std::size_t contentEnd = body.find(nextDelimiter, contentStart);
    if (contentEnd == std::string_view::npos) throw BadRequest("a multipart part that never ends");

    std::optional<std::string> name, fileName;
    std::string contentType;
    while (!headers.empty()) {
      const std::size_t end = std::min(headers.find("\r\n"), headers.size());
      const std::string_view line = headers.substr(0, end);
      // The last header line has no CRLF of its own, because headersEnd stops before the blank
      // line.
      headers.remove_prefix(std::min(end + 2, headers.size()));
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) throw BadRequest("a malformed multipart part header");
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      if (EqualsIgnoringCase(line.substr(0, colon), "Content-Disposition")) {
        // A later Content-Disposition line replaces both values taken from an earlier one.
        name = DispositionParameter(value, "name");
        fileName = DispositionParameter(value, "filename");
      } else if (EqualsIgnoringCase(line.substr(0, colon), "Content-Type")) {
        contentType = std::string(value);
      }
    }
    const std::string_view content = body.substr(contentStart, contentEnd - contentStart);
    // A part without a name parameter is dropped.
    if (name) {
      // An empty file name makes the part a plain field.
      if (fileName && !fileName->empty()) {
        // The count is checked before push_back, so exactly kMaxFormFilesRead uploads are accepted
        // and the next one throws.
        if (call.uploads.size() == kMaxFormFilesRead) throw BadRequest("a form of too many files");
        call.uploads.push_back({*name, *fileName, contentType, content});
      } else {
        if (call.fields.size() == kMaxFormFieldsRead) throw BadRequest("a form of too many fields");
        call.fields.push_back({*name, content});
      }
    }
    // Steps past the CRLF; the top of the loop then skips the delimiter itself.
    at = contentEnd + 2;
  }
}

// Skips empty pairs from "&&" or a trailing '&'. The <= lets the last pair be read. For "a=1&&b",
// a has raw "1" at offset 2, and b has an empty raw at offset 6.
std::vector<FormPart> ParseUrlEncodedForm(std::string_view body) {
  std::vector<FormPart> fields;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view pair = body.substr(start, end - start);
    if (!pair.empty()) {
      if (fields.size() == kMaxFormFieldsRead) throw BadRequest("a form of too many fields");
      const std::size_t eq = pair.find('=');
      FormPart field;
      // substr(0, npos) takes the whole pair as the name when there is no '='.
      field.name = DecodeFormText(pair.substr(0, eq));
      if (eq != std::string_view::npos) {
        field.raw = pair.substr(eq + 1);
        field.rawOffset = start + eq + 1;
      } else {
        // A field without a value still gets a position: the end of its name, with an empty raw.
        field.rawOffset = start + pair.size();
      }
      field.urlEncoded = true;
      field.hasRawPosition = true;
      fields.push_back(std::move(field));
    }
    start = end + 1;
  }
  return fields;
}

// Accepts a name that fits a key=value line. It may not contain '=', ']' or control characters,
// may not start or end with a blank, and may not start with '[' or ';', which a profile reader
// takes as a section header or a comment.
bool IsProfileKeyName(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.front() == '[' ||
      name.front() == ';') {
    return false;
  }
  for (const char c : name) {
    if (IsControl(c) || c == '=' || c == ']') return false;
  }
  return true;
}

// Every name is checked before anything is written, so a refused form leaves no files in dir.
fs::path WriteCgiProfile(const fs::path& dir, const CgiCall& call, long gmtOffsetSeconds) {
  for (const FormPart& field : call.fields) {
    if (!IsProfileKeyName(field.name)) throw BadRequest("a form field name the program cannot read");
  }
  for (const UploadPart& upload : call.uploads) {
    if (!IsProfileKeyName(upload.name)) throw BadRequest("a form field name the program cannot read");
  }

  // One slot per kHeaderKeys entry. A repeated header keeps its last value, and an absent header
  // writes an empty key.
  std::string headerValues[std::size(kHeaderKeys)];
  std::string accept, extra, contentLength;
  for (const auto& [name, value] : call.headers) {
    bool mapped = false;
    for (std::size_t i = 0; i < std::size(kHeaderKeys); ++i) {
      if (EqualsIgnoringCase(name, kHeaderKeys[i].first)) {
        headerValues[i] = value;
        mapped = true;
      }
    }
    // Mapped headers, Content-Length (written from the body's size), the two authorization headers
    // and names that are not tokens never reach [Extra Headers] or [Accept].
    if (mapped || EqualsIgnoringCase(name, "Content-Length") ||
        EqualsIgnoringCase(name, "Authorization") || EqualsIgnoringCase(name, "Proxy-Authorization") ||
        !IsHeaderToken(name)) {
      continue;
    }
    // "text/html;q=0.9, image/png" gives the keys "text/html=q=0.9" and "image/png=Yes". A type
    // that is not a valid key name is skipped.
    if (EqualsIgnoringCase(name, "Accept")) {
      // Each media type on its own key: "type=Yes", or its parameters.
      std::string_view types = value;
      while (!types.empty()) {
        const std::size_t comma = std::min(types.find(','), types.size());
        std::string_view item = types.substr(0, comma);
        types.remove_prefix(std::min(comma + 1, types.size()));
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        const std::size_t semicolon = item.find(';');
        const std::string type(item.substr(0, semicolon));
        if (!IsProfileKeyName(type)) continue;
        accept += type + "=" +
                  (semicolon == std::string_view::npos ? "Yes" : ProfileText(item.substr(semicolon + 1))) +
                  "\r\n";
      }
      continue;
    }
    extra += name + "=" + ProfileText(value) + "\r\n";
  }

  // With bodyFile set, the body is already on disk there; otherwise it is written to dir/content.
  // Either path becomes Content File in [System].
  const fs::path contentFile = call.bodyFile.empty() ? dir / "content" : call.bodyFile;
  if (call.bodyFile.empty()) WriteBytes(contentFile, call.body);
  const fs::path profilePath = dir / "request.ini";

  std::string text = "[CGI]\r\n";
  auto cgi = [&](const char* key, std::string_view value) {
    text += std::string(key) + "=" + ProfileText(value) + "\r\n";
  };
  cgi("Request Protocol", call.protocol);
  cgi("Request Method", call.method);
  cgi("Request Keep-Alive", call.keepAlive ? "Yes" : "No");
  cgi("Executable Path", call.executablePath);
  cgi("Logical Path", call.logicalPath);
  cgi("Physical Path", call.logicalPath);
  cgi("Query String", call.queryString);
  for (std::size_t i = 0; i < std::size(kHeaderKeys); ++i) cgi(kHeaderKeys[i].second, headerValues[i]);
  // The length comes from the body itself, not from the request's Content-Length header, which is
  // skipped above.
  cgi("Content Length", std::to_string(call.body.size()));
  cgi("Server Software", call.serverSoftware);
  cgi("Server Name", call.serverName);
  cgi("Server Port", std::to_string(call.serverPort));
  cgi("Server Admin", call.serverAdmin);
  cgi("CGI Version", "CGI/1.1 (Win)");
  cgi("Remote Host", call.remoteAddress);
  cgi("Remote Address", call.remoteAddress);
  // Not a key of WinCGI 1.1 itself, but the one WinCGI servers with SSL add, as they add it.
  cgi("HTTPS", call.https ? "on" : "off");
  // The authentication keys are always written empty.
  cgi("Authenticated Username", "");
  cgi("Authenticated Password", "");
  cgi("Authentication Method", "");
  cgi("Authentication Realm", "");

  text += "\r\n[System]\r\n";
  // The offset the caller passes, written as a signed number of seconds.
  text += "GMT Offset=" + std::to_string(gmtOffsetSeconds) + "\r\n";
  text += "Debug Mode=No\r\n";
  // The output file is only named here; nothing in this code writes it.
  text += "Output File=" + (dir / "output").string() + "\r\n";
  text += "Content File=" + contentFile.string() + "\r\n";

  text += "\r\n[Accept]\r\n" + accept;
  text += "\r\n[Extra Headers]\r\n" + extra;

  std::string literal, external, huge, files;
  int fileNumber = 0;
  for (const FormPart& field : call.fields) {
    // A field with a body position whose decoded length exceeds kHugeValueLimit is not copied.
    // [Form Huge] gives its offset in the body and its raw, still encoded, length. Multipart
    // fields have no position and never land here.
    if (field.hasRawPosition && field.Length() > kHugeValueLimit) {
      huge += field.name + "=" + std::to_string(field.rawOffset) + " " +
              std::to_string(field.raw.size()) + "\r\n";
      continue;
    }
    // Decoded here, where it is written: what is left to decode is no longer than the limit.
    const std::string decoded = field.urlEncoded ? field.Value() : std::string();
    // Multipart values are used as they stand, with no copy.
    const std::string_view value = field.urlEncoded ? std::string_view(decoded) : field.raw;
    // Short plain values stay in the profile. Others get their own file, numbered by a counter
    // shared with the uploads, and their line gives the path and byte count.
    if (IsLiteralValue(value)) {
      literal += field.name + "=" + std::string(value) + "\r\n";
    } else {
      const fs::path path = dir / ("field" + std::to_string(++fileNumber));
      WriteBytes(path, value);
      external += field.name + "=" + path.string() + " " + std::to_string(value.size()) + "\r\n";
    }
  }
  for (const UploadPart& upload : call.uploads) {
    const fs::path path = dir / ("upload" + std::to_string(++fileNumber));
    WriteBytes(path, upload.data);
    std::string fileName = upload.fileName;
    // A type containing a blank would split the space-separated [Form File] line, so such a type
    // is written as application/octet-stream.
    std::string type = upload.contentType.empty() ? "application/octet-stream" : upload.contentType;
    for (std::string* shown : {&fileName, &type}) {
      for (char& c : *shown) {
        if (IsControl(c)) c = '?';
      }
    }
    // Each line reads name=[path] size type binary [file name].
    files += upload.name + "=[" + path.string() + "] " + std::to_string(upload.data.size()) + " " +
             (type.find(' ') == std::string::npos ? type : "application/octet-stream") +
             " binary [" + fileName + "]\r\n";
  }
  // Every section header is written, even when the section is empty.
  text += "\r\n[Form Literal]\r\n" + literal;
  text += "\r\n[Form External]\r\n" + external;
  text += "\r\n[Form Huge]\r\n" + huge;
  text += "\r\n[Form File]\r\n" + files;
  // The profile is written last, after every file it names.
  WriteBytes(profilePath, text);
  return profilePath;
}

}  // namespace tallibox::server
