/*
 * Collects the whole response in the exchange's output buffer and writes it to the output file
 * only at the end. Header lines, page lines, inserted headers and allowed script sources all
 * accumulate in the exchange; when WriteOutput runs, the Content-Security-Policy built from the
 * collected sources and the Referrer-Policy are spliced in just before the empty line that ends
 * the header block. RunRequest drives one request: intake, the application, release of resources,
 * then the write. A failure replaces the buffer with the 500 page or, with no output file open,
 * goes to standard error only.
 */
#include "cgi/response.hpp"

#include <cstdio>
#include <ctime>
#include <iostream>

#include <sodium.h>

#include "cgi/cgi_request.hpp"
#include "cgi/exchange.hpp"
#include "cgi/html.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

// The header lines of the response's policies.
std::string PolicyHeaderLines(const Exchange& request) {
  return "Content-Security-Policy: " + ContentSecurityPolicy(request.output.scriptSources) +
         "\r\nReferrer-Policy: " + std::string(kReferrerPolicy) + "\r\n";
}

bool Write(std::FILE* f, std::string_view text) {
  // A short write, as when the disk is full, counts as a failure just like an error.
  return std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

// Writes the buffer, with the policy lines at the end of its header block, to the output file and
// closes it; false when that failed.
bool WriteOutput(Exchange& request) {
  std::FILE* f = request.output.file.get();
  const std::string_view buffer = request.output.buffer;
  const std::size_t blankLine = buffer.find("\r\n\r\n");
  // headEnd lies just past the CR LF of the last header line, so the policy lines go before the
  // empty line: for "HTTP/1.0 200 OK\r\n\r\nbody", blankLine is 15 and headEnd 17. With no empty
  // line at all, headEnd is 0 and the buffer goes out unchanged, without policy lines.
  const std::size_t headEnd = blankLine == std::string_view::npos ? 0 : blankLine + 2;
  bool ok = Write(f, buffer.substr(0, headEnd));
  if (blankLine != std::string_view::npos) {
    // Write is called before the && so that each step still runs after an earlier one failed, and
    // the file is still flushed and closed.
    ok = Write(f, PolicyHeaderLines(request)) && ok;
  }
  ok = Write(f, buffer.substr(headEnd)) && ok;
  ok = std::fflush(f) == 0 && ok;
  // release hands the FILE to fclose so that the owning pointer does not close it a second time.
  ok = std::fclose(request.output.file.release()) == 0 && ok;
  if (!ok) std::cerr << "tallibox: cannot write the output file " << request.cgi.OutputFile << '\n';
  return ok;
}

// Every line, header or page, ends in CR LF, so the empty header line becomes the CR LF CR LF that
// WriteOutput and AddResponseHeader search for.
void AppendLine(Exchange& request, std::string_view line) {
  request.output.buffer.append(line);
  request.output.buffer.append("\r\n");
}

}  // namespace

void EmitLine(Exchange& request, const Html& line) { AppendLine(request, line.View()); }

void EmitHeaderLine(Exchange& request, std::string_view line) { AppendLine(request, line); }

void AddResponseHeader(Exchange& request, std::string_view line) {
  std::string& buffer = request.output.buffer;
  const std::size_t lastHeaderEnd = buffer.find("\r\n\r\n");
  // The new line goes after the last header line's CR LF and so before the empty line; while the
  // header block is not yet ended it is simply appended as the next line. Calls made after the
  // body has begun still land in the header block.
  const std::size_t at = lastHeaderEnd == std::string::npos ? buffer.size() : lastHeaderEnd + 2;
  buffer.insert(at, std::string(line) + "\r\n");
}

void AllowScriptSources(Exchange& request, std::string_view sources) {
  std::string& all = request.output.scriptSources;
  // Sources form one space-separated list in the order they were allowed; a source allowed twice
  // appears twice.
  if (!all.empty()) all += ' ';
  all.append(sources);
}

void AllowScriptWrittenSince(Exchange& request, std::size_t start) {
  // The text begins with the line end of the tag's line.
  AllowScriptSources(request, HashSource("\n" + request.output.buffer.substr(start)));
}

std::string HashSource(std::string_view text) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  // Hashes the text piece by piece, feeding an LF where each CR stood and skipping an LF right
  // after that CR: "a\r\nb" and "a\rb" are both hashed as "a\nb".
  while (true) {
    const std::size_t cr = text.find('\r');
    const std::string_view part = text.substr(0, cr);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(part.data()),
                              part.size());
    if (cr == std::string_view::npos) break;
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>("\n"), 1);
    text.remove_prefix(cr + 1);
    if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  // ENCODED_LEN counts the terminating NUL that sodium_bin2base64 writes, so base64 can be
  // appended as a C string.
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + base64 + "'";
}

std::string ContentSecurityPolicy(std::string_view scriptSources, std::string_view styleSources) {
  std::string policy = "default-src 'self'; script-src ";
  policy += scriptSources.empty() ? "'none'" : scriptSources;
  if (!styleSources.empty()) {
    policy += "; style-src 'self' ";
    policy += styleSources;
  }
  policy += "; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
  return policy;
}

void EmitNoContent(Exchange& request) {
  EmitHeaderLine(request, "HTTP/1.0 204 No Response");
  EmitHeaderLine(request, "Server: " + request.cgi.ServerSoftware);
  // The empty line ends the header block, so WriteOutput still adds the policy lines to this
  // response.
  EmitHeaderLine(request, "");
}

std::string HttpDate(std::int64_t localSeconds, std::int64_t gmtOffsetSeconds) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Wall-clock seconds less the offset give GMT seconds: localSeconds 3600 with offset 3600 gives
  // 0, written as "Thu 01 Jan 1970 00:00:00 GMT".
  const std::time_t gmt = static_cast<std::time_t>(localSeconds - gmtOffsetSeconds);
  std::tm t{};
  gmtime_r(&gmt, &t);
  char text[40];
  std::snprintf(text, sizeof text, "%s %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday],
                t.tm_mday, kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::int64_t LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is the host's offset at this moment, summer time included, so the result is the
  // host's wall clock counted as if it were GMT.
  return static_cast<std::int64_t>(now) + local.tm_gmtoff;
}

int EmitFatalErrorPage(Exchange& request, const std::string& message) {
  const CgiRequest& cgi = request.cgi;
  const Html program = Text(cgi.ExecutablePath);
  const Html admin = Text(cgi.ServerAdmin);
  request.output.buffer.clear();
  // Clearing the sources makes this page's policy script-src 'none'; without it, hashes allowed
  // for the discarded page would still be listed.
  request.output.scriptSources.clear();
  EmitHeaderLine(request, "HTTP/1.0 500 Internal Error");
  EmitHeaderLine(request, "Server: " + cgi.ServerSoftware);
  EmitHeaderLine(request, "Date: " + HttpDate(LocalNow(), cgi.GmtOffset));
  EmitHeaderLine(request, "Content-type: text/html");
  EmitHeaderLine(request, "");
  EmitLine(request, "<HTML><HEAD>");
  EmitLine(request, "<TITLE>Error in " + program + "</TITLE>");
  EmitLine(request, "</HEAD><BODY>");
  EmitLine(request, "<H1>Error in " + program + "</H1>");
  EmitLine(request, "An internal Kestrel error has occurred in " + program + ".");
  // The message may carry request or database text, so it is escaped like any other value.
  EmitLine(request, "<PRE>" + Text(message) + "</PRE>");
  EmitLine(request, "<I>Please</I> note what you were doing when this problem occurred,");
  EmitLine(request, "so we can identify and correct it. Write down the Web page you were using,");
  EmitLine(request, "any data you may have entered into a form or search box, and");
  EmitLine(request, "anything else that may help us duplicate the problem. Then contact the");
  EmitLine(request, "administrator of this service: ");
  EmitLine(request, "<A HREF=\"mailto:" + Attribute(cgi.ServerAdmin) + "\">");
  EmitLine(request, "<ADDRESS>&lt;" + admin + "&gt;</ADDRESS>");
  EmitLine(request, "</A></BODY></HTML>");
  // Exit status 0 when the page reached the file, 1 when writing it failed.
  return WriteOutput(request) ? 0 : 1;
}

// RunRequest catches RequestEnded in its inner try, so what the page wrote still goes out as a
// normal response.
void EndRequest() { throw RequestEnded{}; }

int RunRequest(Exchange& request, std::string_view commandLine, const Application& application) {
  // A placeholder that each catch below overwrites before it is read.
  RequestFailure failure(0, "");
  try {
    try {
      ReadCgiRequest(request, commandLine);
      application();
    } catch (const RequestEnded&) {
      // A page finished the request early; what it wrote is the response.
    }
    request.ReleaseResources();
    return WriteOutput(request) ? 0 : 1;
  } catch (const RequestFailure& f) {
    failure = f;
  } catch (const std::exception& e) {
    failure = RequestFailure(kFailureInternalError, std::string("Internal error: ") + e.what());
  }
  request.ReleaseResources();  // rolls back whatever the failed handler left open

  // With no output file open there is nowhere to put a page; exit status 2 tells this case apart
  // from a failed write (1).
  if (!request.output.IsOpen()) {
    std::cerr << "tallibox: " << failure.Description() << '\n';
    return 2;
  }
  // An unknown form field gets a fixed message instead of its description; every message then ends
  // with its number, so failure number 42 gives "… (error #42)".
  std::string message = failure.Number() == kFailureUnknownFormField ? "Unknown form field"
                                                                      : failure.Description();
  message += " (error #" + std::to_string(failure.Number()) + ")";
  std::cerr << "tallibox: " << message << '\n';
  return EmitFatalErrorPage(request, message);
}

}  // namespace tallibox
