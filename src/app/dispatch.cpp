/*
 * Serves one request from the application side. RunApplication turns the logical path into an
 * upper-case selector, reads the site settings, and opens the database those settings name. A
 * schema version other than the program's stops the request at a 503 page. Otherwise it writes the
 * response headers and passes control to DispatchGet or DispatchPost, which run the first route
 * whose selector matches. The GET path first cuts the selector down to its first segment, so route
 * selectors are compared without their numbers. Authorization and access checks run before any
 * handler, and POST also rejects forms that are not UTF-8 before its access check.
 */
#include "app/dispatch.hpp"

#include "app/page_frame.hpp"
#include "db/schema.hpp"
#include "cgi/html.hpp"
#include "app/request.hpp"
#include "cgi/conversions.hpp"
#include "cgi/utf8.hpp"
#include "platform/request_failure.hpp"
#include "cgi/response.hpp"
#include "platform/profile_file.hpp"
#include "platform/settings_store.hpp"

namespace tallibox {
namespace {

// Goes through ToInt32, so the text passed on is whatever 32-bit value that conversion yields for
// the segment.
std::string DecimalText(const std::string& segment) { return std::to_string(ToInt32(segment)); }

// A database whose tables are of another version than the program's: every request gets this
// page, and nothing is read or written, until the administrator upgrades the database or
// installs the program that matches it. The service is unavailable meanwhile (503).
[[noreturn]] void ShowSchemaVersionPage(Request& request, int version) {
  const CgiRequest& cgi = request.cgi;
  EmitHeaderLine(request, "HTTP/1.0 503 Service Unavailable");
  EmitHeaderLine(request, "Server: " + cgi.ServerSoftware);
  EmitHeaderLine(request, "Date: " + HttpDate(LocalNow(), cgi.GmtOffset));
  EmitHeaderLine(request, "Content-type: text/html");
  EmitHeaderLine(request, "");
  // A version above kSchemaVersion means the program is too old; any other mismatch means the
  // database is too old. Each case gets its own title and text.
  const bool newer = version > kSchemaVersion;
  EmitStandardHead(request, newer ? Html("Program Upgrade Needed") : Html("Database Upgrade Needed"),
                   TitleForm::Closed, true);
  EmitLine(request, newer ? Html("<H2>This site's database is newer than its program.</H2>")
                          : Html("<H2>This site's database must be upgraded.</H2>"));
  EmitLine(request, "<H3>Its tables are of version " + Number(version) +
                        (newer ? Html("; this program knows versions up to ")
                               : Html("; this program needs version ")) +
                        Number(kSchemaVersion) + ".<BR>");
  EmitLine(request, newer ? Html("The site's administrator installs the program of the build that "
                                 "upgraded the database.</H3>")
                          : Html("The site's administrator upgrades it on the server with "
                                 "<CODE>tallibox-admin upgrade</CODE> (it takes a backup first); "
                                 "until then no page can be used.</H3>"));
  EmitLine(request, "<P><HR WIDTH=85%>" + NoticeLine(request));
  EmitClosingLine(request);
  // Does not return, so RunApplication never writes its own headers after this page's headers.
  EndRequest();
}

// A form whose text is not UTF-8 (a client that ignored the page's character set, or a
// hand-made post): nothing of it is stored, and the user learns why.
bool FormIsUtf8(const CgiRequest& cgi) {
  // A bad name counts just like a bad value, and a single bad field rejects the whole form.
  for (const NameValue& field : cgi.FormFields) {
    if (!IsValidUtf8(field.name) || !IsValidUtf8(field.value)) return false;
  }
  return true;
}

void ShowNotUtf8Page(Request& request) {
  EmitStandardHead(request, "Form Not Stored", TitleForm::Closed, true);
  EmitLine(request, "<H2>The form held text that is not in the UTF-8 character set.</H2>");
  EmitLine(request, "<H3>Nothing was stored. Please go back, type the text again and send the form "
                    "once more.</H3>");
  EmitLine(request, "<P><HR WIDTH=85%>" + NoticeLine(request));
  EmitClosingLine(request);
}

}  // namespace

GetSegments ParseGetSelector(std::string& selector) {
  GetSegments segments;
  // Both cases leave the selector whole and the segments empty, so they match routes whose
  // selector has no slash.
  if (selector.empty() || selector == "COPYRIGHT") return segments;
  const std::size_t p1 = selector.find('/');
  if (p1 == std::string::npos) {
    throw RequestFailure(kFailureInvalidArgument, "Invalid procedure call or argument");
  }
  const std::size_t p2 = selector.find('/', p1 + 1);
  if (p2 != std::string::npos) {
    // "REC/12/7" gives second "12" and third "7". The third takes everything after the second
    // slash, so "REC/12/7/X" gives third "7/X".
    segments.second = selector.substr(p1 + 1, p2 - p1 - 1);
    segments.third = selector.substr(p2 + 1);
  } else {
    segments.second = selector.substr(p1 + 1);
  }
  // Truncates only after both substrings are taken, because they are cut from the full text;
  // "MENU/7" leaves "MENU".
  selector.resize(p1);
  return segments;
}

void DispatchGet(Request& request, const Routes& routes) {
  const GetSegments segments = ParseGetSelector(request.Selector);
  // Only the first route with a matching selector runs, so a later duplicate is never reached.
  for (const GetRoute& route : routes.get) {
    if (route.selector != request.Selector) continue;
    if (route.page) {
      // A page route without an authorize hook fails as an internal error instead of showing the
      // page unchecked.
      if (!routes.authorize) {
        throw RequestFailure(kFailureInternalError, "Internal error: no page authorization");
      }
      routes.authorize(request, *route.page);
    }
    GetArguments arguments;
    if (route.path == GetPath::UserId) {
      arguments.UserID = DecimalText(segments.second);
    } else if (route.path == GetPath::RecordUserId) {
      arguments.RecordID = DecimalText(segments.second);
      // "/REC/12" gives RecordID "12" and UserID "0".
      arguments.UserID = segments.third ? DecimalText(*segments.third) : "0";
    }
    // For GetPath::None the UserID stays empty, and that empty text is what a non-public route's
    // access check receives.
    if (route.access != Access::Public) routes.requireAccess(request, arguments.UserID, route.access);
    route.handler(request, arguments);
    return;
  }
  // Headers were already sent, so an unknown selector gets this line as an ordinary page body.
  EmitLine(request, "<H2>Bad *GET* selector \"" + Text(request.Selector) + "\"</H2>");
}

// Writes only a body fragment. The caller's page goes on around it, and the description is escaped
// through Text.
void EmitPostErrorBlock(Request& request, int number, const std::string& description) {
  const SiteSettings& s = request.settings;
  EmitLine(request, "<H2>There was a problem:</H2>");
  EmitLine(request, "KS reports: <CODE>" + Text(description) + " (error #" + Number(number) +
                        ")</CODE><H3>Best Guess: <BR>");
  EmitLine(request, "Please report the error and associated messages to " +
                        Text(s.SupportContact) + " <BR>");
  EmitLine(request, "Or Via <A HREF=\"mailto:" + Attribute(s.SupportAddress) +
                        "\">E-Mail!</A> Thank You!");
  EmitLine(request, "</H3>");
}

void DispatchPost(Request& request, const Routes& routes) {
  // An empty POST selector writes nothing beyond the headers.
  if (request.Selector.empty()) return;
  for (const PostRoute& route : routes.post) {
    if (route.selector != request.Selector) continue;
    // Unlike the GET authorize hook, a missing authorizePost is skipped rather than treated as an
    // error.
    if (routes.authorizePost) routes.authorizePost(request);
    // Checked after authorizePost and before the access check, so a form that is not UTF-8 reaches
    // neither requireAccess nor the handler.
    if (!FormIsUtf8(request.cgi)) {
      ShowNotUtf8Page(request);
      return;
    }
    try {
      if (route.access != Access::Public) {
        // The form's UserID is normalized the same way as a GET path number before the access
        // check.
        const std::string userId = DecimalText(FormValue(request.cgi, "UserID"));
        routes.requireAccess(request, userId, route.access);
      }
      route.handler(request);
    } catch (const RequestFailure& failure) {
      // A form field that was not sent is the system's own failure: the fatal-error page.
      if (failure.Number() > kLastPlatformFailure) throw;
      // Failures numbered up to kLastPlatformFailure become an inline error block, and the request
      // then ends normally.
      EmitPostErrorBlock(request, failure.Number(), failure.Description());
    }
    return;
  }
  EmitLine(request, "<H2>Bad POST selector \"" + Text(request.Selector) + "\"</H2>");
}

void RunApplication(Request& request, const Routes& routes) {
  const std::string& path = request.cgi.LogicalPath;
  // "/menu/7" becomes "MENU/7", and an empty path stays empty.
  request.Selector = UpperAscii(path.empty() ? path : path.substr(1));

  // Settings come first because the database location is read from them.
  request.settings = ReadSiteSettings(SettingsStore::Open());
  request.OpenDatabase(request.settings.DatabaseLocation);
  if (const int version = request.db->SchemaVersion(); version != kSchemaVersion) {
    ShowSchemaVersionPage(request, version);
  }

  // Headers are written only after the schema check, because the version page sends its own status
  // line and headers.
  EmitHeaderLine(request, "Content-type: text/html");
  EmitHeaderLine(request, "X-CGI-prog: Pellbrook");
  EmitHeaderLine(request, "");

  // The method is compared in upper case; any method other than GET or POST only gets the message
  // below.
  const std::string method = UpperAscii(request.cgi.RequestMethod);
  if (method == "GET") {
    DispatchGet(request, routes);
  } else if (method == "POST") {
    DispatchPost(request, routes);
  } else {
    EmitLine(request, "<H2>Cannot do \"" + Text(request.cgi.RequestMethod) + "\" method</H2>");
  }

  // Reached only on a normal return. The Request type decides whether the connection is closed or
  // kept.
  request.ReleaseResources();
}

}  // namespace tallibox
