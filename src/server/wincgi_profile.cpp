#include "server/wincgi_profile.hpp"

#include <fstream>

#include "platform/profile_file.hpp"

namespace tallibox::server {
namespace fs = std::filesystem;
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string DecodeFormText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];  // a stray "%" stays as it is
    }
  }
  return out;
}

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// A value of [CGI] or [Extra Headers]: control characters cannot stand in a profile line, and a
// value whose ends the reader would trim or unquote is quoted once more.
std::string ProfileText(std::string_view value) {
  std::string text(value);
  for (char& c : text) {
    if (IsControl(c)) c = '?';
  }
  const bool needsQuotes =
      !text.empty() && (text.front() == ' ' || text.back() == ' ' ||
                        ((text.front() == '"' || text.front() == '\'') && text.size() >= 2 &&
                         text.back() == text.front()));
  return needsQuotes ? "\"" + text + "\"" : text;
}

// A form value that can stand in [Form Literal] and read back exactly.
bool IsLiteralValue(std::string_view value) {
  if (value.size() > kLiteralValueLimit) return false;
  for (const char c : value) {
    if (IsControl(c) || c == '"') return false;
  }
  if (!value.empty() && (value.front() == ' ' || value.back() == ' ')) return false;
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') return false;
  return true;
}

bool IsHeaderToken(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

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

std::vector<FormPart> ParseUrlEncodedForm(std::string_view body) {
  std::vector<FormPart> fields;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view pair = body.substr(start, end - start);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      FormPart field;
      field.name = DecodeFormText(pair.substr(0, eq));
      if (eq != std::string_view::npos) {
        field.value = DecodeFormText(pair.substr(eq + 1));
        field.rawOffset = start + eq + 1;
        field.rawLength = pair.size() - eq - 1;
      } else {
        field.rawOffset = start + pair.size();
      }
      field.hasRawPosition = true;
      fields.push_back(std::move(field));
    }
    start = end + 1;
  }
  return fields;
}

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

fs::path WriteCgiProfile(const fs::path& dir, const CgiCall& call, long gmtOffsetSeconds) {
  for (const FormPart& field : call.fields) {
    if (!IsProfileKeyName(field.name)) throw BadRequest("a form field name the program cannot read");
  }
  for (const UploadPart& upload : call.uploads) {
    if (!IsProfileKeyName(upload.name)) throw BadRequest("a form field name the program cannot read");
  }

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
    if (mapped || EqualsIgnoringCase(name, "Content-Length") ||
        EqualsIgnoringCase(name, "Authorization") || EqualsIgnoringCase(name, "Proxy-Authorization") ||
        !IsHeaderToken(name)) {
      continue;
    }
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

  const fs::path contentFile = dir / "content";
  WriteBytes(contentFile, call.body);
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
  cgi("Content Length", std::to_string(call.body.size()));
  cgi("Server Software", call.serverSoftware);
  cgi("Server Name", call.serverName);
  cgi("Server Port", std::to_string(call.serverPort));
  cgi("Server Admin", call.serverAdmin);
  cgi("CGI Version", "CGI/1.1 (Win)");
  cgi("Remote Host", call.remoteAddress);
  cgi("Remote Address", call.remoteAddress);
  cgi("Authenticated Username", "");
  cgi("Authenticated Password", "");
  cgi("Authentication Method", "");
  cgi("Authentication Realm", "");

  text += "\r\n[System]\r\n";
  text += "GMT Offset=" + std::to_string(gmtOffsetSeconds) + "\r\n";
  text += "Debug Mode=No\r\n";
  text += "Output File=" + (dir / "output").string() + "\r\n";
  text += "Content File=" + contentFile.string() + "\r\n";

  text += "\r\n[Accept]\r\n" + accept;
  text += "\r\n[Extra Headers]\r\n" + extra;

  std::string literal, external, huge, files;
  int fileNumber = 0;
  for (const FormPart& field : call.fields) {
    if (field.value.size() > kHugeValueLimit && field.hasRawPosition) {
      huge += field.name + "=" + std::to_string(field.rawOffset) + " " +
              std::to_string(field.rawLength) + "\r\n";
    } else if (IsLiteralValue(field.value)) {
      literal += field.name + "=" + field.value + "\r\n";
    } else {
      const fs::path path = dir / ("field" + std::to_string(++fileNumber));
      WriteBytes(path, field.value);
      external += field.name + "=" + path.string() + " " + std::to_string(field.value.size()) + "\r\n";
    }
  }
  for (const UploadPart& upload : call.uploads) {
    const fs::path path = dir / ("upload" + std::to_string(++fileNumber));
    WriteBytes(path, upload.data);
    std::string fileName = upload.fileName;
    for (char& c : fileName) {
      if (IsControl(c)) c = '_';
    }
    const std::string type = upload.contentType.empty() ? "application/octet-stream" : upload.contentType;
    files += upload.name + "=[" + path.string() + "] " + std::to_string(upload.data.size()) + " " +
             (type.find(' ') == std::string::npos ? type : "application/octet-stream") +
             " binary [" + fileName + "]\r\n";
  }
  text += "\r\n[Form Literal]\r\n" + literal;
  text += "\r\n[Form External]\r\n" + external;
  text += "\r\n[Form Huge]\r\n" + huge;
  text += "\r\n[Form File]\r\n" + files;
  WriteBytes(profilePath, text);
  return profilePath;
}

}  // namespace tallibox::server
