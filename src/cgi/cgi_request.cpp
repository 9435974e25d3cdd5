/*
 * Reads one request's CGI profile into CgiRequest and answers form-field lookups. ReadCgiRequest
 * takes the profile path from the first command-line word, loads the profile, and reads the [CGI]
 * variables along with the content and output file names. It then opens the output file, and only
 * after that reads the [System] extras, the header lists and the form fields. List sections are
 * walked through ForEachKeyName, which splits the profile's NUL-separated key list and stops at a
 * count that includes entries already held. Number texts go through ProfileNumber, so a failure
 * names the item and the text that did not convert.
 */
#include "cgi/cgi_request.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "cgi/exchange.hpp"
#include "cgi/conversions.hpp"
#include "platform/request_failure.hpp"
#include "platform/profile_file.hpp"

namespace tallibox {
namespace {

// Only blanks are removed; tabs stay.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Only a capital Y counts: "Yes" is true and "yes" is false.
bool StartsWithUpperY(const std::string& s) { return !s.empty() && s.front() == 'Y'; }

// A number of the profile that must convert; `what` names it in the failure's description.
std::int32_t ProfileNumber(std::string_view text, std::string_view what) {
  try {
    return ToInt32(text);
  } catch (const RequestFailure& f) {
    // The failure keeps its number and gains a prefix: "Server Port" with the text "80x" is
    // described as Server Port "80x": Type mismatch.
    throw RequestFailure(f.Number(), std::string(what) + " \"" + std::string(text) +
                                         "\": " + f.Description());
  }
}

// The key names of a section's list, as ReadSectionPairs walks it.
template <typename Visit>
void ForEachKeyName(const ProfileFile& profile, std::string_view section, std::size_t already,
                    std::size_t limit, Visit visit) {
  // The value read for an empty key is the section's key names, each ended by a NUL.
  const std::string list = profile.Value(section, "");
  std::size_t pos = 0;
  // Counting starts at the entries already held, so one limit can cover several sections: with 998
  // held and a limit of 1000, two more names are visited.
  std::size_t taken = already;
  while (pos < list.size() && taken < limit) {
    std::size_t nul = list.find('\0', pos);
    if (nul == std::string::npos) nul = list.size();
    visit(std::string_view(list).substr(pos, nul - pos));
    ++taken;
    pos = nul + 1;
  }
}

std::string ReadExternalValue(std::string_view entry) {
  // An entry is "path length". With no blank, the whole entry is taken as the path, and the empty
  // length text fails as a type mismatch.
  const std::size_t blank = entry.find(' ');
  const std::string path(entry.substr(0, blank));
  const std::string_view lengthText =
      blank == std::string_view::npos ? std::string_view{} : entry.substr(blank + 1);
  const std::int32_t length = ProfileNumber(lengthText, "Form External length");
  if (length < 0) {
    throw RequestFailure(kFailureInvalidArgument, "Form External length is negative");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw RequestFailure(kFailureFileNotFound,
                         "Cannot open form field file " + path + ": " + std::strerror(errno));
  }
  // The file's own size is checked first, so that a stated length is never allocated before
  // the file is known to hold it.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  std::string value;
  if (size >= length) {
    value.resize(static_cast<std::size_t>(length));
    in.read(value.data(), length);
  }
  // A file shorter than the stated length, or a read that stops early, fails; a longer file gives
  // only its first length bytes.
  if (size < length || in.gcount() != length) {
    throw RequestFailure(kFailurePastEndOfFile,
                         "Form field file " + path + " is shorter than its stated length");
  }
  return value;
}

}  // namespace

int SplitCommandLine(std::string_view commandLine, std::vector<std::string>& words) {
  const std::string_view line = TrimSpaces(commandLine);
  if (line.empty()) return 0;
  words.clear();
  std::size_t start = 0;
  // Words are split at runs of blanks for at most eight rounds, and whatever remains becomes one
  // last word: of ten words, the ninth holds "w9 w10" with its blank.
  while (start + 1 < line.size() && words.size() < 8) {
    const std::size_t blank = line.find(' ', start);
    if (blank == std::string_view::npos) break;
    words.emplace_back(TrimSpaces(line.substr(start, blank - start)));
    start = line.find_first_not_of(' ', blank);
  }
  words.emplace_back(TrimSpaces(line.substr(start)));
  return static_cast<int>(words.size());
}

void ReadSectionPairs(const ProfileFile& profile, std::string_view section,
                      std::vector<NameValue>& list, std::size_t limit) {
  // The limit counts the entries that the list already holds, not only those added here.
  ForEachKeyName(profile, section, list.size(), limit, [&](std::string_view name) {
    list.push_back(NameValue{std::string(name), profile.Value(section, name)});
  });
}

UploadField ParseUploadEntry(std::string_view value) {
  auto bad = [] {
    return RequestFailure(kFailureInvalidArgument, "Malformed Form File entry");
  };
  // The first and last characters are dropped whatever they are; a text of fewer than two
  // characters is malformed.
  auto stripBrackets = [&](std::string_view s) {
    if (s.size() < 2) throw bad();
    return std::string(s.substr(1, s.size() - 2));
  };
  // Each field ends at the next single blank, and a missing blank makes the entry malformed.
  auto nextField = [&](std::string_view& rest) {
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) throw bad();
    const std::string_view field = rest.substr(0, blank);
    rest.remove_prefix(blank + 1);
    return field;
  };
  UploadField upload;
  std::string_view rest = value;
  upload.path = stripBrackets(nextField(rest));
  upload.length = ProfileNumber(nextField(rest), "Form File length");
  upload.contentType = std::string(nextField(rest));
  upload.transferEncoding = std::string(nextField(rest));
  // The sender's name is everything left after the fourth blank, so it may hold blanks: "[/tmp/u1]
  // 120 text/plain binary [my file.txt]" gives "my file.txt".
  upload.senderFileName = stripBrackets(rest);
  return upload;
}

void ReadFormFields(const ProfileFile& profile, CgiRequest& cgi) {
  // Literal fields are read before external ones, and the externals count toward the same
  // kMaxFormFields, so a profile with 1000 literal fields reads no external value at all.
  ReadSectionPairs(profile, "Form Literal", cgi.FormFields, kMaxFormFields);

  ForEachKeyName(profile, "Form External", cgi.FormFields.size(), kMaxFormFields,
                 [&](std::string_view name) {
                   cgi.FormFields.push_back(NameValue{
                       std::string(name), ReadExternalValue(profile.Value("Form External", name))});
                 });

  // Huge and File entries start their count at zero and have their own limits. A Huge value is
  // "offset length", and both numbers must convert.
  ForEachKeyName(profile, "Form Huge", 0, kMaxSectionEntries, [&](std::string_view name) {
    const std::string value = profile.Value("Form Huge", name);
    const std::size_t blank = value.find(' ');
    HugeField huge{std::string(name), 0, 0};
    huge.offset = ProfileNumber(std::string_view(value).substr(0, blank), "Form Huge offset");
    huge.length = ProfileNumber(
        blank == std::string::npos ? std::string_view{} : std::string_view(value).substr(blank + 1),
        "Form Huge length");
    cgi.HugeFields.push_back(huge);
  });

  ForEachKeyName(profile, "Form File", 0, kMaxUploadEntries, [&](std::string_view name) {
    UploadField upload = ParseUploadEntry(profile.Value("Form File", name));
    upload.name = std::string(name);
    cgi.UploadFields.push_back(std::move(upload));
  });
}

void ReadCgiVariables(const ProfileFile& profile, CgiRequest& cgi) {
  auto cgiValue = [&](std::string_view key) { return profile.Value("CGI", key); };

  cgi.ServerSoftware = cgiValue("Server Software");
  cgi.ServerName = cgiValue("Server Name");
  cgi.RequestProtocol = cgiValue("Request Protocol");
  cgi.ServerAdmin = cgiValue("Server Admin");
  cgi.CgiVersion = cgiValue("CGI Version");
  cgi.RequestMethod = cgiValue("Request Method");
  cgi.RequestKeepAlive = StartsWithUpperY(cgiValue("Request Keep-Alive"));
  cgi.LogicalPath = cgiValue("Logical Path");
  cgi.PhysicalPath = cgiValue("Physical Path");
  cgi.ExecutablePath = cgiValue("Executable Path");
  cgi.QueryString = cgiValue("Query String");
  cgi.RemoteHost = cgiValue("Remote Host");
  cgi.RemoteAddress = cgiValue("Remote Address");
  // "on" counts in any case.
  cgi.Https = EqualsIgnoringCase(cgiValue("HTTPS"), "on");
  cgi.RequestRange = cgiValue("Request Range");
  cgi.Referer = cgiValue("Referer");
  cgi.From = cgiValue("From");
  cgi.UserAgent = cgiValue("User Agent");
  cgi.AuthenticatedUsername = cgiValue("Authenticated Username");
  cgi.AuthenticatedPassword = cgiValue("Authenticated Password");
  cgi.AuthenticationRealm = cgiValue("Authentication Realm");
  cgi.AuthenticationMethod = cgiValue("Authentication Method");
  cgi.ContentType = cgiValue("Content Type");
  const std::string contentLength = cgiValue("Content Length");
  // A missing Content Length means 0 and a missing Server Port means -1, while a present value
  // that is not a number fails the request.
  cgi.ContentLength = contentLength.empty() ? 0 : ProfileNumber(contentLength, "Content Length");
  const std::string serverPort = cgiValue("Server Port");
  cgi.ServerPort = serverPort.empty() ? -1 : ProfileNumber(serverPort, "Server Port");

  cgi.ContentFile = profile.Value("System", "Content File");
  cgi.OutputFile = profile.Value("System", "Output File");
  // Without an output file no response could be written, so this fails before anything is opened.
  if (cgi.OutputFile.empty()) {
    throw RequestFailure(kFailureInvalidArgument, "The CGI profile names no Output File");
  }
}

void ReadCgiLists(const ProfileFile& profile, CgiRequest& cgi) {
  // The offset is rounded to whole seconds: "3600.6" gives 3601, and a text with no number gives
  // 0.
  cgi.GmtOffset = std::llround(LeadingNumber(profile.Value("System", "GMT Offset")));
  cgi.DebugMode = StartsWithUpperY(profile.Value("System", "Debug Mode"));
  ReadSectionPairs(profile, "Accept", cgi.AcceptTypes);
  ReadSectionPairs(profile, "Extra Headers", cgi.ExtraHeaders);
  ReadFormFields(profile, cgi);
}

void ReadCgiRequest(Exchange& request, std::string_view commandLine) {
  CgiRequest& cgi = request.cgi;
  std::vector<std::string> words;
  if (SplitCommandLine(commandLine, words) == 0) {
    throw RequestFailure(kFailureInvalidArgument, "No CGI profile path on the command line");
  }
  // Only the first word is used.
  cgi.ProfilePath = words[0];
  const ProfileFile profile = ProfileFile::Load(cgi.ProfilePath);
  ReadCgiVariables(profile, cgi);
  // The output file is created or truncated here. ReadCgiLists runs after this so that its
  // failures, including form-field files that cannot be read, can still be answered with a page.
  request.output.file.reset(std::fopen(cgi.OutputFile.c_str(), "wb"));
  if (!request.output.IsOpen()) {
    throw RequestFailure(kFailureFileAccess, "Cannot create the output file " + cgi.OutputFile +
                                                 ": " + std::strerror(errno));
  }

  // From here on a failure is answered with the fatal-error page.
  ReadCgiLists(profile, cgi);
}

std::string FormValue(const CgiRequest& cgi, std::string_view name) {
  for (const NameValue& field : cgi.FormFields) {
    // The first field with the exact name wins; its value is trimmed of blanks but not unescaped.
    if (field.name == name) return std::string(TrimSpaces(field.value));
  }
  throw RequestFailure(kFailureUnknownFormField, "Unknown form field");
}

bool FormHasField(const CgiRequest& cgi, std::string_view name) {
  for (const NameValue& field : cgi.FormFields) {
    if (field.name == name) return true;
  }
  return false;
}

std::string ExtraHeaderValue(const CgiRequest& cgi, std::string_view name) {
  for (const NameValue& header : cgi.ExtraHeaders) {
    // Header names match with case here, unlike RequestCookie's search for "Cookie".
    if (header.name == name) return std::string(TrimSpaces(header.value));
  }
  return {};
}

void PlusToSpace(std::string& text) {
  for (char& c : text) {
    if (c == '+') c = ' ';
  }
}

char HexCharacter(std::string_view digits) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Exactly two hex digits of either case are accepted: "4a" gives 'J', and anything else is a
  // type mismatch.
  if (digits.size() != 2 || value(digits[0]) < 0 || value(digits[1]) < 0) {
    throw RequestFailure(kFailureTypeMismatch, "Type mismatch");
  }
  return static_cast<char>(value(digits[0]) * 16 + value(digits[1]));
}

// '+' is not decoded here. When both apply, PlusToSpace must run first, or an escaped "%2B" would
// turn into a blank.
std::string UnescapeUrl(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string out;
  const std::size_t length = text.size();
  for (std::size_t i = 0; i < length; ++i) {
    // "%%" stands for one '%'. Otherwise the next two characters are a hex pair, so "%41" gives
    // "A", and a '%' with fewer than two characters after it fails in HexCharacter.
    if (text[i] != '%') {
      out += text[i];
    } else if (i + 1 < length && text[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += HexCharacter(text.substr(i + 1, 2));
      i += 2;
    }
  }
  return out;
}

}  // namespace tallibox
