// Response output: the line writer every page uses, the HTTP date, the two responses the CGI
// layer writes by itself (204 and the 500 fatal-error page), and the request's start and end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tallibox {

struct Exchange;

// Appends the text and CR LF to the response.
void EmitLine(Exchange& request, std::string_view text);

// Adds a header line to the response's header block (the lines before its first empty line).
void AddResponseHeader(Exchange& request, std::string_view line);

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
