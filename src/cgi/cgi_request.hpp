// Request intake: the command line and the CGI profile file that the web server writes for each
// request, read once into CgiRequest; and the form-field lookups the handlers use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallibox {

class ProfileFile;
struct Exchange;

struct NameValue {
  std::string name;
  std::string value;
};

struct HugeField {
  std::string name;
  std::int32_t offset = 0;
  std::int32_t length = 0;
};

struct UploadField {
  std::string name;
  std::string path;
  std::int32_t length = 0;
  std::string contentType;
  std::string transferEncoding;
  std::string senderFileName;
};

// The request's variables and lists, as the profile holds them (nothing unescaped or trimmed).
struct CgiRequest {
  std::string ProfilePath;

  std::string ServerSoftware;
  std::string ServerName;
  std::string RequestProtocol;
  std::string ServerAdmin;
  std::string CgiVersion;
  std::string RequestMethod;
  bool RequestKeepAlive = false;
  std::string LogicalPath;
  std::string PhysicalPath;
  std::string ExecutablePath;
  std::string QueryString;
  std::string RemoteHost;
  std::string RemoteAddress;
  bool Https = false;  // "HTTPS" = on: the browser sent the request over HTTPS
  std::string RequestRange;
  std::string Referer;
  std::string From;
  std::string UserAgent;
  std::string AuthenticatedUsername;
  std::string AuthenticatedPassword;
  std::string AuthenticationRealm;
  std::string AuthenticationMethod;
  std::string ContentType;
  std::int32_t ContentLength = 0;
  std::int32_t ServerPort = -1;

  std::string ContentFile;
  std::string OutputFile;
  std::int64_t GmtOffset = 0;  // seconds that local time is ahead of GMT
  bool DebugMode = false;

  std::vector<NameValue> AcceptTypes;
  std::vector<NameValue> ExtraHeaders;
  std::vector<NameValue> FormFields;
  std::vector<HugeField> HugeFields;
  std::vector<UploadField> UploadFields;
};

// Entries read of each list section ([Accept], [Extra Headers], [Form Huge]).
inline constexpr std::size_t kMaxSectionEntries = 100;
// Form fields read of [Form Literal] and [Form External] together, externals counted last: far
// above the largest form of the program (the expense report form sends about two hundred), a
// bound on what a hostile request can make the program hold. A section's key names are also
// cut to what the profile routine's buffer holds (ProfileFile::kBufferSize), which the forms'
// names stay well within.
inline constexpr std::size_t kMaxFormFields = 1000;
inline constexpr std::size_t kMaxUploadEntries = 16;

// Fills request.cgi from the command line and the profile, and opens the output file midway:
// a failure before that point cannot be answered with a page.
void ReadCgiRequest(Exchange& request, std::string_view commandLine);

// The two halves of reading a parsed profile, before and after the output file is opened: the
// [CGI] variables with the content and output files' names (failing when no output file is
// named), then the rest of [System] and the lists, form fields among them.
void ReadCgiVariables(const ProfileFile& profile, CgiRequest& cgi);
void ReadCgiLists(const ProfileFile& profile, CgiRequest& cgi);

// Splits a command line into at most nine words; returns their number (0 for an empty line,
// which leaves `words` unchanged).
int SplitCommandLine(std::string_view commandLine, std::vector<std::string>& words);

// Up to `limit` name/value pairs of a section, in the profile's key order, appended to `list`.
void ReadSectionPairs(const ProfileFile& profile, std::string_view section,
                      std::vector<NameValue>& list, std::size_t limit = kMaxSectionEntries);

void ReadFormFields(const ProfileFile& profile, CgiRequest& cgi);

// "[path] length content-type encoding [sender's name]".
UploadField ParseUploadEntry(std::string_view value);

// The first form field of exactly this name, with blanks at both ends removed; failure 32757
// when the form did not send it.
std::string FormValue(const CgiRequest& cgi, std::string_view name);
bool FormHasField(const CgiRequest& cgi, std::string_view name);
// Like FormValue over the extra headers, but the empty text when there is none.
std::string ExtraHeaderValue(const CgiRequest& cgi, std::string_view name);

void PlusToSpace(std::string& text);
std::string UnescapeUrl(std::string_view text);
char HexCharacter(std::string_view digits);

}  // namespace tallibox
