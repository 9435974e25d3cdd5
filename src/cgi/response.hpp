// Response output: the line writer every page uses, the HTTP date, the two responses the CGI
// layer writes by itself (204 and the 500 fatal-error page), and the request's start and end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cgi/html.hpp"

namespace tallibox {

struct Exchange;

// Appends the line and CR LF to the response.
void EmitLine(Exchange& request, const Html& line);
// Appends a line of the response's header block and CR LF: the status line, a header, the empty
// line that ends the block.
void EmitHeaderLine(Exchange& request, std::string_view line);

// Adds a header line to the response's header block (the lines before its first empty line).
void AddResponseHeader(Exchange& request, std::string_view line);

// The response's own scripts are the only ones that run. Every response with a header block is
// sent with a Content-Security-Policy that lets exactly the script sources given here run (none
// when none are given) and a Referrer-Policy that keeps the Referer on this site's pages only;
// both lines are added at the end of the header block when the response is written.
//
// Adds Content-Security-Policy script sources ("'sha256-…'", "'unsafe-hashes'", …).
void AllowScriptSources(Exchange& request, std::string_view sources);
// Lets the script run whose lines were written from `start` (the size of the response right
// after its <SCRIPT> tag line) to the end of what is written so far: adds the SHA-256 of its text
// as the browser reads it.
void AllowScriptWrittenSince(Exchange& request, std::size_t start);
// "'sha256-…'": the Content-Security-Policy source of an inline script or style whose text is
// `text`, read as a browser reads it (each CR LF or lone CR as LF).
std::string HashSource(std::string_view text);
// The Content-Security-Policy of a page: its own images, forms and linked files from this site;
// inline scripts and styles only those the sources name (no scripts when none are named); no
// plug-ins, no other base address, no framing by any page.
std::string ContentSecurityPolicy(std::string_view scriptSources,
                                  std::string_view styleSources = {});
// Same-origin requests keep the whole Referer, which AuthorizePage reads the referring page from;
// other sites get none, so no page address with its identifiers leaves the site.
inline constexpr std::string_view kReferrerPolicy = "same-origin";

// "HTTP/1.0 204 No Response", the Server line and an empty line.
void EmitNoContent(Exchange& request);

// Local date-time (seconds since the epoch of the local wall clock) less the GMT offset, as
// "ddd dd mmm yyyy hh:mm:ss GMT".
std::string HttpDate(std::int64_t localSeconds, std::int64_t gmtOffsetSeconds);

// The host's current local date-time in the same form.
std::int64_t LocalNow();

// Replaces everything written so far with the 500 page, writes it and closes the output file.
// Returns the process's exit status.
int EmitFatalErrorPage(Exchange& request, const std::string& message);

// Ends the request at once: what was written so far is sent, nothing else runs.
[[noreturn]] void EndRequest();

using Application = std::function<void()>;

// One whole request: intake into `request`, the application, the output file. Returns the exit
// status: 0 when the output file holds a response, non-zero (with one line on standard error)
// when none could be written.
int RunRequest(Exchange& request, std::string_view commandLine, const Application& application);

}  // namespace tallibox
