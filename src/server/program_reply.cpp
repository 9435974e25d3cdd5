/*
 * Turns a queued program request into an HTTP reply: ServeProgram maps the request body from the
 * request folder, parses any form into the call, writes the profile the program reads, runs it as
 * a resident worker or a fresh process, logs its errors file and parses its output into status,
 * headers and body. ProgramEnvironment gives the fixed environment such a program gets.
 */
#include "server/program_reply.hpp"

#include <boost/interprocess/file_mapping.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "cgi/response.hpp"
#include "platform/profile_file.hpp"
#include "server/cgi_response.hpp"

namespace tallibox::server {
namespace fs = std::filesystem;
namespace bip = boost::interprocess;
namespace http = boost::beast::http;

namespace {

long LocalGmtOffset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Seconds east of UTC, such as 3600 at UTC+1, read on each request so a daylight-saving change
  // is followed.
  return local.tm_gmtoff;
}

std::string ReadWholeFile(const fs::path& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  // ok follows the input stream: false when the file cannot be opened, true with "" for an empty
  // file.
  ok = static_cast<bool>(in);
  return content.str();
}

}  // namespace

std::vector<std::string> ProgramEnvironment(const std::string& settingsFile) {
  std::vector<std::string> environment{"VENDRAKE_INI=" + settingsFile, "PATH=/usr/bin:/bin",
                                       "LANG=C"};
  // TZ is passed on only when the server itself has it.
  if (const char* tz = std::getenv("TZ")) environment.push_back(std::string("TZ=") + tz);
  return environment;
}

Reply ServeProgram(ProgramWork& work, const ProgramSetup& setup) {
  CgiCall& call = work.call;
  const fs::path& dir = work.folder->Path();
  fs::path profile;
  {
    // The body stays in its file, read through a mapping that ends with this block: the form
    // is split into views of it, and only what the profile needs is copied out.
    std::optional<bip::mapped_region> mapped;
    try {
      if (work.bodyInFile) {
        call.bodyFile = dir / "content";
        // An empty body file is not mapped.
        if (fs::file_size(call.bodyFile) > 0) {
          const bip::file_mapping file(call.bodyFile.c_str(), bip::read_only);
          mapped.emplace(file, bip::read_only);
          call.body = {static_cast<const char*>(mapped->get_address()), mapped->get_size()};
        }
      }
    } catch (const std::exception&) {
      return ErrorReply(500, "The server cannot read the request back.");
    }
    try {
      if (work.form == FormKind::Multipart) {
        ParseMultipartForm(call.body, MultipartBoundary(work.contentType), call);
      } else if (work.form == FormKind::UrlEncoded) {
        call.fields = ParseUrlEncodedForm(call.body);
      }
      // A BadRequest from parsing or from writing the profile becomes a 400 before any program
      // runs.
      profile = WriteCgiProfile(dir, call, LocalGmtOffset());
    } catch (const BadRequest& e) {
      return ErrorReply(400, e.what());
    }
    // call.body and the parsed form may be views into the mapping, which closes at the end of this
    // block, so they are cleared first.
    call.body = {};
    call.fields.clear();
    call.uploads.clear();
  }

  const fs::path errors = dir / "errors";
  const ProgramRun run =
      setup.resident != nullptr
          ? setup.resident->Run(profile.string(), errors.string(), setup.timeLimit)
          : RunProgram(setup.program, profile.string(), ProgramEnvironment(setup.settingsFile),
                       errors.string(), setup.timeLimit, setup.running);
  // The errors file is logged whatever the run's outcome; the checks then go from 500 (not
  // started) to 504 (timed out) to 502 (output unreadable or unparsable).
  bool ok = false;
  setup.log->Errors(ReadWholeFile(errors, ok));
  if (!run.started) return ErrorReply(500, "The program could not be started.");
  if (run.timedOut) return ErrorReply(504, "The program took too long and was stopped.");
  const std::string output = ReadWholeFile(dir / "output", ok);
  const auto response = ParseProgramOutput(output);
  if (!ok || !response) return ErrorReply(502, "The program gave no answer.");

  Reply reply;
  Response& res = reply.message;
  SetStatus(res, response->status);
  std::string contentType = "text/html";
  // Headers the server sets itself are dropped, as are names or values holding line breaks;
  // Content-type is kept apart for SetText.
  for (const auto& [name, value] : response->headers) {
    if (EqualsIgnoringCase(name, "Content-type")) {
      contentType = value;
    } else if (!EqualsIgnoringCase(name, "Content-Length") && !EqualsIgnoringCase(name, "Status") &&
               !EqualsIgnoringCase(name, "Transfer-Encoding") &&
               !EqualsIgnoringCase(name, "Connection") && !EqualsIgnoringCase(name, "Server") &&
               !EqualsIgnoringCase(name, "Date") && !EqualsIgnoringCase(name, "Keep-Alive")) {
      // A header line the program wrote with a stray carriage return is not passed on.
      if (name.find_first_of("\r\n: \t") == std::string::npos &&
          value.find_first_of("\r\n") == std::string::npos) {
        res.insert(name, value);
      }
    }
  }
  // These three are always set, overriding any the program sent.
  res.set(http::field::cache_control, "no-store");
  res.set("X-Frame-Options", "DENY");
  res.set("X-Content-Type-Options", "nosniff");
  // The program sends its policies with every page; an answer without them runs no script.
  if (res.find("Content-Security-Policy") == res.end()) {
    res.set("Content-Security-Policy", ContentSecurityPolicy(""));
  }
  if (res.find("Referrer-Policy") == res.end()) {
    res.set("Referrer-Policy", kReferrerPolicy);
  }
  // A content type with a line break falls back to text/html; only the exact "text/html" gains the
  // charset, so "text/html; charset=latin1" stays as written.
  if (contentType.find_first_of("\r\n") != std::string::npos) contentType = "text/html";
  // The program writes UTF-8; a page that says so gets its forms posted in UTF-8 too.
  if (EqualsIgnoringCase(contentType, "text/html")) contentType = "text/html; charset=utf-8";
  SetText(res, response->body, contentType);
  return reply;
}

}  // namespace tallibox::server
