#include "cgi/response.hpp"

#include <cstdio>
#include <ctime>
#include <iostream>

#include "cgi/cgi_request.hpp"
#include "cgi/exchange.hpp"
#include "cgi/html.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

// Writes the buffer to the output file and closes it; false when that failed.
bool WriteOutput(Exchange& request) {
  std::FILE* f = request.output.file.get();
  const std::string& buffer = request.output.buffer;
  bool ok = std::fwrite(buffer.data(), 1, buffer.size(), f) == buffer.size();
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(request.output.file.release()) == 0 && ok;
  if (!ok) std::cerr << "tallibox: cannot write the output file " << request.cgi.OutputFile << '\n';
  return ok;
}

}  // namespace

void EmitLine(Exchange& request, std::string_view text) {
  request.output.buffer.append(text);
  request.output.buffer.append("\r\n");
}

void AddResponseHeader(Exchange& request, std::string_view line) {
  std::string& buffer = request.output.buffer;
  const std::size_t lastHeaderEnd = buffer.find("\r\n\r\n");
  const std::size_t at = lastHeaderEnd == std::string::npos ? buffer.size() : lastHeaderEnd + 2;
  buffer.insert(at, std::string(line) + "\r\n");
}

void EmitNoContent(Exchange& request) {
  EmitLine(request, "HTTP/1.0 204 No Response");
  EmitLine(request, "Server: " + request.cgi.ServerSoftware);
  EmitLine(request, "");
}

std::string HttpDate(std::int64_t localSeconds, std::int64_t gmtOffsetSeconds) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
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
  return static_cast<std::int64_t>(now) + local.tm_gmtoff;
}

int EmitFatalErrorPage(Exchange& request, const std::string& message) {
  const CgiRequest& cgi = request.cgi;
  const std::string program = HtmlEscape(cgi.ExecutablePath);
  const std::string admin = HtmlEscape(cgi.ServerAdmin);
  request.output.buffer.clear();
  EmitLine(request, "HTTP/1.0 500 Internal Error");
  EmitLine(request, "Server: " + cgi.ServerSoftware);
  EmitLine(request, "Date: " + HttpDate(LocalNow(), cgi.GmtOffset));
  EmitLine(request, "Content-type: text/html");
  EmitLine(request, "");
  EmitLine(request, "<HTML><HEAD>");
  EmitLine(request, "<TITLE>Error in " + program + "</TITLE>");
  EmitLine(request, "</HEAD><BODY>");
  EmitLine(request, "<H1>Error in " + program + "</H1>");
  EmitLine(request, "An internal Kestrel error has occurred in " + program + ".");
  EmitLine(request, "<PRE>" + HtmlEscape(message) + "</PRE>");
  EmitLine(request, "<I>Please</I> note what you were doing when this problem occurred,");
  EmitLine(request, "so we can identify and correct it. Write down the Web page you were using,");
  EmitLine(request, "any data you may have entered into a form or search box, and");
  EmitLine(request, "anything else that may help us duplicate the problem. Then contact the");
  EmitLine(request, "administrator of this service: ");
  EmitLine(request, "<A HREF=\"mailto:" + admin + "\">");
  EmitLine(request, "<ADDRESS>&lt;" + admin + "&gt;</ADDRESS>");
  EmitLine(request, "</A></BODY></HTML>");
  return WriteOutput(request) ? 0 : 1;
}

void EndRequest() { throw RequestEnded{}; }

int RunRequest(Exchange& request, std::string_view commandLine, const Application& application) {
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
    failure = RequestFailure(51, std::string("Internal error: ") + e.what());
  }
  request.ReleaseResources();  // rolls back whatever the failed handler left open

  if (!request.output.IsOpen()) {
    std::cerr << "tallibox: " << failure.Description() << '\n';
    return 2;
  }
  std::string message = failure.Number() == kFailureUnknownFormField ? "Unknown form field"
                                                                      : failure.Description();
  message += " (error #" + std::to_string(failure.Number()) + ")";
  std::cerr << "tallibox: " << message << '\n';
  return EmitFatalErrorPage(request, message);
}

}  // namespace tallibox
