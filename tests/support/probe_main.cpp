// The program with a handful of extra pages for the request tests: they show what the dispatch
// passed on, fail in the ways real pages can fail, and end the request early.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch.hpp"
#include "app/program_main.hpp"
#include "routes/standard_routes.hpp"
#include "cgi/html.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "platform/request_failure.hpp"
#include "cgi/response.hpp"
#include "support/text.hpp"

using namespace tallibox;

namespace {

// What the probe reports for a test to check, written as it stands: its lines are no page.
Html Probe(std::string line) { return TrustedHtml(std::move(line)); }

}  // namespace

// Builds the probe's routes from StandardRoutes and changes them before ProgramMain runs: the
// standard form processors stay and the probe's are appended, while the GET pages and the
// authorize step are replaced.
int main(int argc, char** argv) {
  Routes routes = StandardRoutes();
  // Clears the standard GET pages, so only the probe pages added below answer a GET.
  routes.get.clear();
  // Every authorized page first writes "AUTHORIZE n" with its page number. A Referer of exactly
  // "deny" also writes "DENIED" and ends the request, so a test can see that the page's own
  // handler never ran.
  routes.authorize = [](Request& request, int page) {
    EmitLine(request, "AUTHORIZE " + Number(page));
    if (request.cgi.Referer == "deny") {
      EmitLine(request, "DENIED");
      EndRequest();
    }
  };
  // The route with an empty name, no page number and no path arguments: the program's bare
  // address, shown as "LOGIN".
  routes.get.push_back({"", std::nullopt, GetPath::None, Access::Public,
                        [](Request& request, const GetArguments&) { EmitLine(request, "LOGIN"); }});
  routes.get.push_back({"MENU", 1, GetPath::UserId, Access::Public, [](Request& request, const GetArguments& a) {
                          // Probe writes the user ID unescaped, just as the dispatch parsed it
                          // from the path, so the test compares the raw value.
                          EmitLine(request, Probe("MENU user=" + a.UserID));
                        }});
  routes.get.push_back({"GETTIMESHEET", 18, GetPath::RecordUserId, Access::Public,
                        [](Request& request, const GetArguments& a) {
                          // RecordUserId paths hand over both identifiers; both are echoed in one
                          // line so their order can be checked.
                          EmitLine(request, Probe("GETTIMESHEET record=" + a.RecordID + " user=" + a.UserID));
                        }});
  routes.get.push_back({"HALFPAGE", 2, GetPath::UserId, Access::Public, [](Request& request, const GetArguments&) {
                          EmitLine(request, "<P>half a page");
                          // Prepares a query on NoSuchTable after a line is already out, a failure
                          // in the middle of a page.
                          request.db->Prepare("SELECT * FROM NoSuchTable", "GetNothing");
                        }});
  routes.get.push_back({"SCRIPTFAIL", 2, GetPath::UserId, Access::Public, [](Request& request, const GetArguments&) {
                          // The same failure, but after the check-all script has been written
                          // rather than a page line.
                          WriteCheckAllScript(request);
                          request.db->Prepare("SELECT * FROM NoSuchTable", "GetNothing");
                        }});
  routes.get.push_back({"ASKFIELD", 3, GetPath::UserId, Access::Public, [](Request& request, const GetArguments&) {
                          // Echoes the UserID form field unescaped on a GET, to show what a GET
                          // request's form values hold.
                          EmitLine(request, Probe(FormValue(request.cgi, "UserID")));
                        }});

  routes.post.push_back({"ECHO", Access::Public, [](Request& request) {
                           // The brackets make an empty Name visible as "[]".
                           EmitLine(request, "[" + Text(FormValue(request.cgi, "Name")) + "]");
                         }});
  routes.post.push_back({"MISSINGFIELD", Access::Public, [](Request& request) {
                           EmitLine(request, "<P>before the field");
                           // The returned value is dropped: only what FormValue does when asked
                           // for Nope matters to the test.
                           FormValue(request.cgi, "Nope");
                         }});
  routes.post.push_back({"DBFAIL", Access::Public, [](Request& request) {
                           EmitLine(request, "<P>partial page");
                           // The insert runs inside the Transaction, but Commit comes only after
                           // the failing Prepare. A test can then check whether the "half-stored"
                           // row remains.
                           Transaction transaction(*request.db);
                           request.db->Prepare("INSERT INTO Probe (Note) VALUES (:note)")
                               .Bind(":note", "half-stored")
                               .Run();
                           request.db->Prepare("SELECT * FROM NoSuchTable", "GetNothing");
                           transaction.Commit();
                         }});
  routes.post.push_back({"STORE", Access::Public, [](Request& request) {
                           Transaction transaction(*request.db);
                           // Insert returns the new row's id, which the page reports after the
                           // commit.
                           const auto id = request.db->Prepare("INSERT INTO Probe (Note) VALUES (:note)")
                                               .Bind(":note", FormValue(request.cgi, "Note"))
                                               .Insert();
                           transaction.Commit();
                           EmitLine(request, "stored " + Number(id));
                         }});
  // A form processor behind the ENTER guard: stores its Note only when the guard lets it pass.
  auto guarded = [](bool withAdmin) {
    return [withAdmin](Request& request) {
      // When the guard refuses, the handler returns before the insert, so nothing is stored and
      // "stored" is not written.
      if (!EnterGuard(request, withAdmin)) return;
      request.db->Prepare("INSERT INTO Probe (Note) VALUES (:note)")
          .Bind(":note", FormValue(request.cgi, "Note"))
          .Run();
      EmitLine(request, "stored");
    };
  };
  // The two routes differ only in the withAdmin flag given to EnterGuard.
  routes.post.push_back({"GUARDED", Access::Public, guarded(false)});
  routes.post.push_back({"GUARDEDADMIN", Access::Public, guarded(true)});
  // Shows a timesheet whose rows carry the comma-separated profile identifiers of "Ids".
  routes.post.push_back({"CHECKPROFILES", Access::Public, [](Request& request) {
                           std::vector<std::string> ids;
                           std::string list = FormValue(request.cgi, "Ids");
                           // Splits on commas and keeps empty pieces. "a,,b" gives "a", "", "b".
                           // "a," gives "a" and "" because start reaches size (2) and one more
                           // pass runs. An empty list gives no ids at all.
                           for (std::size_t start = 0; !list.empty() && start <= list.size();) {
                             const std::size_t comma = std::min(list.find(',', start), list.size());
                             ids.push_back(list.substr(start, comma - start));
                             start = comma + 1;
                           }
                           CheckTimesheetProfiles(request, ids, FormValue(request.cgi, "UserID"));
                           // Written only if CheckTimesheetProfiles returns normally.
                           EmitLine(request, "timesheet shown");
                         }});
  // A form that only a logged-in employee may send.
  routes.post.push_back({"STOREASEMPLOYEE", Access::Employee, [](Request& request) {
                           // The two stores differ in their Access level and their note text, so a
                           // test can tell from the Probe table which one ran.
                           request.db->Prepare("INSERT INTO Probe (Note) VALUES ('as employee')").Run();
                           EmitLine(request, "stored");
                         }});
  routes.post.push_back({"STOREASMANAGER", Access::Manager, [](Request& request) {
                           request.db->Prepare("INSERT INTO Probe (Note) VALUES ('as manager')").Run();
                           EmitLine(request, "stored");
                         }});
  // Every form entry as the program received it, values in hex.
  routes.post.push_back({"DUMPFIELDS", Access::Public, [](Request& request) {
                           // Hex keeps every byte comparable on one page line, including CR, LF
                           // and NUL.
                           const auto hex = test::Hex;
                           for (const NameValue& f : request.cgi.FormFields) {
                             EmitLine(request, Probe("field " + hex(f.name) + " " + hex(f.value)));
                           }
                           for (const HugeField& f : request.cgi.HugeFields) {
                             // Huge fields are reported by name and length only. Uploads add the
                             // sender's file name in hex and the content type as it stands.
                             EmitLine(request, Probe("huge " + hex(f.name) + " " + std::to_string(f.length)));
                           }
                           for (const UploadField& f : request.cgi.UploadFields) {
                             EmitLine(request, Probe("upload " + hex(f.name) + " " + std::to_string(f.length) +
                                                     " " + hex(f.senderFileName) + " " + f.contentType));
                           }
                           // A missing Cookie header or Referer shows as an empty hex string.
                           EmitLine(request, Probe("cookie " + hex(ExtraHeaderValue(request.cgi, "Cookie"))));
                           EmitLine(request, Probe("referer " + hex(request.cgi.Referer)));
                         }});
  routes.post.push_back({"ENDEARLY", Access::Public, [](Request& request) {
                           EmitLine(request, "early");
                           // Ends the request straight after "early", so nothing a handler would
                           // normally write afterwards appears.
                           EndRequest();
                         }});
  // Begins a transaction that nothing commits or rolls back: only the end of the request ends it.
  routes.post.push_back({"LEAVEOPEN", Access::Public, [](Request& request) {
                           // SQLite takes BEGIN IMMEDIATE; every other engine gets a plain BEGIN.
                           request.db->Execute(request.db->Engine() == DatabaseEngine::SQLite
                                                   ? "BEGIN IMMEDIATE"
                                                   : "BEGIN");
                           request.db->Prepare("INSERT INTO Probe (Note) VALUES ('left open')").Run();
                           EmitLine(request, "left open");
                         }});

  // ProgramMain dispatches the request with the probe's routes in place of the standard ones.
  return ProgramMain(argc, argv, routes);
}
