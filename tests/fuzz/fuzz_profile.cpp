// The whole intake of a request from the text of its profile: the profile reader, the [CGI] and
// [System] variables, the lists, and the form fields (a [Form External] value read from its file).
//
// External values are read from files named relative to the current folder: short_run.sh and
// run.sh run the target in a folder of its own that holds the files the seed inputs name. An
// input that names a file by a path with a "/" is skipped, so that no run reads outside that
// folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cgi/cgi_request.hpp"
#include "platform/profile_file.hpp"
#include "platform/request_failure.hpp"

using namespace tallibox;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool NamesFileOutsideFolder(const ProfileFile& profile) {
  const std::string names = profile.KeyList("Form External");
  for (std::size_t pos = 0; pos < names.size();) {
    std::size_t nul = names.find('\0', pos);
    if (nul == std::string::npos) nul = names.size();
    const std::string value = profile.Value("Form External", names.substr(pos, nul - pos));
    if (value.substr(0, value.find(' ')).find('/') != std::string::npos) return true;
    pos = nul + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ProfileFile profile = ProfileFile::Parse(text);
  if (NamesFileOutsideFolder(profile)) return -1;  // not added to the corpus

  // What every value and key list of the reader holds: at most what the caller's buffer holds.
  for (const char* section : {"CGI", "System", "Form Literal", "Form External", "Extra Headers"}) {
    const std::string names = profile.KeyList(section);
    Require(names.size() <= ProfileFile::kBufferSize - 2);
    for (std::size_t pos = 0; pos < names.size();) {
      std::size_t nul = names.find('\0', pos);
      if (nul == std::string::npos) nul = names.size();
      Require(profile.Value(section, names.substr(pos, nul - pos)).size() <
              ProfileFile::kBufferSize);
      pos = nul + 1;
    }
  }

  CgiRequest cgi;
  try {
    ReadCgiVariables(profile, cgi);
    Require(!cgi.OutputFile.empty());
    ReadCgiLists(profile, cgi);
  } catch (const RequestFailure&) {
    return 0;
  }
  Require(cgi.FormFields.size() <= kMaxFormFields);
  Require(cgi.AcceptTypes.size() <= kMaxSectionEntries);
  Require(cgi.ExtraHeaders.size() <= kMaxSectionEntries);
  Require(cgi.HugeFields.size() <= kMaxSectionEntries);
  Require(cgi.UploadFields.size() <= kMaxUploadEntries);
  for (const NameValue& field : cgi.FormFields) {
    try {
      FormValue(cgi, field.name);
    } catch (const RequestFailure&) {
      std::abort();  // every field read is found by its name
    }
  }
  return 0;
}
