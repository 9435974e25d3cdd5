#include "auth/login.hpp"

#include "cgi/html.hpp"
#include "auth/login_failures.hpp"
#include "auth/login_queries.hpp"
#include "app/page_frame.hpp"
#include "auth/passwords.hpp"
#include "app/request.hpp"
#include "auth/sessions.hpp"
#include "cgi/conversions.hpp"
#include "cgi/response.hpp"
#include "db/employee_queries.hpp"
#include "platform/profile_file.hpp"

namespace tallibox {
namespace {

// The program's name in the pages' addresses, as the Referer carries it; a page's selector begins
// after the name and the "/" that follows it.
constexpr std::string_view kProgramName = "Tallibox.exe";
constexpr std::string_view kProgramNameUpper = "TALLIBOX.EXE";
constexpr std::string_view kSchemeSeparator = "://";

// The text from `start` up to the next "/", or "---" when `start` lies beyond the end.
std::string SegmentAt(std::string_view text, std::size_t start) {
  if (start >= text.size()) return "---";
  const std::size_t slash = text.find('/', start);
  return std::string(text.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                          : slash - start));
}

// HTML written into a JavaScript string that writes it: every character that could end the string
// or the script written as \xNN.
Html ScriptString(const Html& html) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : html.View()) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == ' ' || c == '/';
    if (plain) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return TrustedHtml(out);  // letters, digits, "-_. /" and \xNN only
}

void EmitNoticeBlock(Request& request) { EmitLine(request, "<P><HR WIDTH=85%>" + NoticeLine(request)); }

// A host and port in one form: lower case, without the scheme's default port.
std::string NormalAuthority(std::string_view authority, std::string_view scheme) {
  std::string normal = LowerAscii(authority);
  const std::string defaultPort = scheme == "https" ? ":443" : ":80";
  if (normal.ends_with(defaultPort)) {
    normal.resize(normal.size() - defaultPort.size());
  } else if (normal.ends_with(":")) {
    normal.pop_back();
  }
  return normal;
}

// The host and port the request was sent to: its Host header, which a reverse proxy passes on,
// else the server's own name and port.
std::string RequestAuthority(const Request& request) {
  std::string host = ExtraHeaderValue(request.cgi, "Host");
  if (host.empty() && !request.cgi.ServerName.empty()) {
    host = request.cgi.ServerName;
    if (request.cgi.ServerPort > 0) host += ":" + std::to_string(request.cgi.ServerPort);
  }
  return host;
}

}  // namespace

bool NamesThisSite(const Request& request, std::string_view url) {
  const std::size_t schemeEnd = url.find(kSchemeSeparator);
  if (schemeEnd == std::string_view::npos) return false;
  const std::string scheme = LowerAscii(url.substr(0, schemeEnd));
  // A page of another scheme is another site's, even on the same host and port; behind a
  // trusted TLS proxy the scheme it forwards is the request's.
  if (scheme != (request.cgi.Https ? "https" : "http")) return false;
  const std::string_view rest = url.substr(schemeEnd + kSchemeSeparator.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const std::string ours = RequestAuthority(request);
  if (authority.empty() || authority.find('@') != std::string_view::npos || ours.empty()) {
    return false;
  }
  return NormalAuthority(authority, scheme) == NormalAuthority(ours, scheme);
}

std::string ReferringSelector(std::string_view referer) {
  const std::string upper = UpperAscii(referer);
  const std::size_t at = upper.find(kProgramNameUpper);
  if (at == std::string::npos) return {};
  return SegmentAt(upper, at + kProgramNameUpper.size() + 1);
}

std::string WelcomeSelector(std::string_view referer) {
  const std::size_t at = referer.find(kProgramName);
  return SegmentAt(referer, at == std::string_view::npos ? kProgramName.size()
                                                         : at + kProgramName.size() + 1);
}

void ShowUnauthorizedAccessPage(Request& request) {
  EmitStandardHead(request, "Unauthorized Access!", TitleForm::NoHead, true);
  EmitLine(request, "<H2>Unauthorized Access!!!!</H2>");
  EmitNoticeBlock(request);
  EmitClosingLine(request);
  EndRequest();
}

void AuthorizePage(Request& request, int page) {
  const std::string referring = ReferringSelector(request.cgi.Referer);
  // The referring page must be one of this site's: a page elsewhere whose address holds the
  // program's name could otherwise open pages, or post a login, in the user's browser.
  if (!referring.empty() && NamesThisSite(request, request.cgi.Referer)) {
    Statement ways = request.db->Prepare(kPageReferrers, "GetURL");
    ways.Bind(":page", page);
    while (ways.Step()) {
      if (UpperAscii(ways.Text("AuthorizedURL")) == referring) return;
    }
  }
  ShowUnauthorizedAccessPage(request);
}

void AuthorizePost(Request& request) {
  const std::string origin = ExtraHeaderValue(request.cgi, "Origin");
  if (!origin.empty() && !NamesThisSite(request, origin)) ShowUnauthorizedAccessPage(request);
}

void ShowLoginPage(Request& request, int message) {
  EmitLine(request, "<HTML>");
  EmitLine(request, "<HEAD><TITLE>Quorvane Tallimo: Login</TITLE></HEAD>");
  EmitBodyLine(request);
  EmitTitleBanner(request, true);
  EmitLine(request, "<SCRIPT LANGUAGE=\"JavaScript\">");
  const std::size_t scriptStart = request.output.buffer.size();
  EmitLine(request, "<!--hide language from non-compatable browsers");
  EmitLine(request, "if (navigator.appName == \"Microsoft Internet Explorer\") {");
  EmitLine(request,
           "    document.writeln('<H3><I>Warning: Please use the SUBMIT button instead of the "
           "[ENTER]<BR>key for submitting expense reports and timesheets.</I></H3>')");
  EmitLine(request, "}");
  EmitLine(request,
           "if ((navigator.appName == \"Netscape\") && (eval(navigator.appVersion.substring(0, 3)) "
           "< 3)) {");
  EmitLine(request,
           "    document.writeln('<H2>Your browser does not support the features needed for "
           "Quorvane Tallimo.')");
  EmitLine(request,
           "    document.writeln('Please use either Netscape 3.0 (or greater) or Internet Explorer "
           "3.0 (or greater).</H2>')");
  EmitLine(request, "}");
  EmitLine(request,
           "if (((navigator.appName == \"Netscape\") && (eval(navigator.appVersion.substring(0, "
           "3)) >= 3)) ||");
  EmitLine(request, "   (navigator.appName == \"Microsoft Internet Explorer\")) {");
  static constexpr Html kMessages[] = {"Username and Password Required", "Invalid Username!",
                                       "Invalid Password!"};
  if (message >= 0 && message <= 2) {
    EmitLine(request, "    document.writeln('<H2>" + kMessages[message] + "</H2>')");
  }
  EmitLine(request, "    document.writeln('<P>')");
  EmitLine(request, "    document.writeln('<FORM METHOD=POST ACTION=\"" +
                        ScriptString(ProgramUrl(request, "/checkpassword")) + "\">')");
  EmitLine(request, "    document.writeln('<TABLE COLSPEC=\"L20 L20\">')");
  EmitLine(request,
           "    document.writeln('<TR><TD align=right>Username :</TD><TD><INPUT TYPE=TEXT "
           "NAME=\"Username\"></TD></TR>')");
  EmitLine(request,
           "    document.writeln('<TR><TD align=right>Password :</TD><TD><INPUT TYPE=PASSWORD "
           "NAME=\"Password\"></TD></TR>')");
  EmitLine(request, "    document.writeln('</TABLE><P>')");
  EmitLine(request, "    document.writeln('<INPUT TYPE=SUBMIT VALUE=\"LOGIN\"></FORM>')");
  EmitLine(request, "}");
  EmitLine(request, "//-->");
  // The block holds the site's program folder and the message: its hash is taken as written. It
  // reads the browser's version with eval, which no value of the request reaches.
  AllowScriptWrittenSince(request, scriptStart);
  AllowScriptSources(request, "'unsafe-eval'");
  EmitLine(request, "</SCRIPT>");
  EmitNoticeBlock(request);
  EmitClosingLine(request);
}

void CheckPassword(Request& request) {
  const std::string username = FormValue(request.cgi, "Username");
  const std::string password = FormValue(request.cgi, "Password");
  // A guesser is answered as a wrong password is, without the cost of checking it.
  if (!CountLoginAttempt(request, username)) {
    ShowLoginPage(request, 2);
    return;
  }
  Statement employee = request.db->Prepare(kEmployeeByUsername, "GetEmployeeInfo");
  employee.Bind(":name", username);
  if (!employee.Step()) {
    VerifyPasswordOfNobody(password);  // an unknown name answers no sooner than a known one
    ShowLoginPage(request, 1);
    return;
  }
  const std::string hash = employee.Text("Password");
  employee.Text("AccessLevel");  // an employee without a level cannot log in
  const std::int64_t employeeId = employee.Integer("EmployeeID");
  employee.Finish();
  if (!VerifyPassword(hash, password)) {
    ShowLoginPage(request, 2);
    return;
  }
  // The right password is no failure, from whichever page it was posted.
  ClearLoginFailures(request, username);
  AuthorizePage(request, 1);
  // Hashing costs a tenth of a second: it is done before the write lock is taken.
  const std::string strongerHash = PasswordNeedsRehash(hash) ? HashPassword(password) : "";
  Transaction transaction(*request.db);
  if (!strongerHash.empty()) {
    request.db->Prepare(kSetEmployeePassword)
        .Bind(":hash", strongerHash)
        .Bind(":id", employeeId)
        .Run();
  }
  StartSession(request, employeeId);
  transaction.Commit();
  ShowMainMenu(request, std::to_string(ToInt32(std::to_string(employeeId))));
}

void ShowMainMenu(Request& request, const std::string& userId) {
  EmitStandardHead(request, "Main Menu", TitleForm::OpenHead, true);
  Statement employee = request.db->Prepare(kEmployeeById, "GetEmployeeInfo");
  employee.Bind(":id", ToInt32(userId));
  employee.StepToRow();
  const std::string firstName = employee.Text("FirstName");
  const std::string level = employee.Text("AccessLevel");

  EmitLine(request, "<P>");
  const std::string from = WelcomeSelector(request.cgi.Referer);
  if (from == "---" || from == "checkpassword") {
    EmitLine(request, "<H1><I>Welcome, " + Text(firstName) + "!</I></H1>");
  }
  EmitLine(request, "<H2><I>Main Menu</I></H2>");
  EmitLine(request, "<table border=5 WIDTH=60% bgcolor=#000000>");
  Statement functions = request.db->Prepare(kMenuFunctionsOfLevel, "GetAccessFunctions");
  functions.Bind(":level", level);
  while (functions.Step()) {
    const std::string function = functions.Text("Function");
    if (function == "Create New Timesheet") {
      EmitLine(request, "<th bgcolor=#FFFFFF><b>Timesheets</b></th>");
    } else if (function == "Create New Expense Report") {
      EmitLine(request, "</TABLE><P>");
      EmitLine(request, "<table border=5 WIDTH=60% bgcolor=#000000>");
      EmitLine(request, "<th bgcolor=#FFFFFF><b>Expense Reports</b></th>");
    } else if (function == "Administration") {
      EmitLine(request, "</TABLE><P>");
      EmitLine(request, "<table border=5 WIDTH=60% bgcolor=#000000>");
      EmitLine(request, "<th bgcolor=#FFFFFF><b>Miscellaneous</b></th>");
    }
    EmitLine(request, "<tr><td align=center><a href=\"" +
                          ProgramUrl(request, "/" + functions.Text("URL_Action") + "/" + userId) +
                          "\"><b>" + Text(function) + "</a></b></td></tr>");
  }
  EmitLine(request, "</TABLE>");
  EmitPageFooter(request, userId, false);
}

}  // namespace tallibox
