// tallibox-concurrency [--clients N] [--submissions N] [--servers N] [--database URI] [--keep]
//
// A site under concurrent writers, through tallibox-server as browsers use it: N employees each
// log in and submit and re-submit timesheets and expense reports (N × submissions requests),
// while two managers approve them, and an administrator deletes some, exports both kinds and
// compacts the database. Every submission carries a marker (see state_checks.hpp). Afterwards:
// every submission is stored exactly once, or was replaced whole by a later one of its client,
// or was deleted; every record is whole; every exported record is marked and in exactly one
// export file; the database passes integrity_check; and no request failed. Prints the figures;
// exits 1 on any fault.
//
// --database URI: the site's database is that empty PostgreSQL database instead of a file.
// --servers N: N servers on their own ports serve the one site, as behind a load balancer: each
// browser sends its requests to one server after another.
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <thread>

#include "db/database.hpp"
#include "stress/state_checks.hpp"
#include "support/harness.hpp"
#include "support/http_client.hpp"
#include "support/running_server.hpp"

namespace tallibox::stress {
namespace {

using test::Headers;
using test::HttpResponse;

const std::string kAdminBinary = TALLIBOX_ADMIN_BINARY;
const std::string kWeeks[] = {"11/29/26", "12/06/26", "12/13/26", "12/20/26"};

std::string PasswordOf(const std::string& username) { return "Stress-" + username + "-Pass9"; }

// Sets a password with the site tool, which reads it from its standard input.
bool SetPassword(const fs::path& site, const std::string& username) {
  const std::string command = kAdminBinary + " set-password '" + site.string() + "' " + username +
                              " >/dev/null";
  FILE* tool = popen(command.c_str(), "w");
  if (!tool) return false;
  std::fputs((PasswordOf(username) + "\n").c_str(), tool);
  const int status = pclose(tool);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every request's outcome; the failures are kept to be shown.
struct Tally {
  std::atomic<long> requests{0};
  std::atomic<long> failures{0};
  std::mutex mutex;
  std::vector<std::string> shown;

  // A request failed when it got no answer, a status other than 200 or 302, the fatal-error
  // page, the post error block, the Unauthorized Access page or a busy database.
  bool Check(const std::optional<HttpResponse>& response, const std::string& what) {
    ++requests;
    std::string fault;
    if (!response) {
      fault = "no answer";
    } else if (response->status != 200 && response->status != 302) {
      fault = "status " + std::to_string(response->status);
    } else {
      for (const char* sign : {"<H1>Error in ", "There was a problem:", "Unauthorized Access!",
                               "database is locked", "database is busy", "Bad POST selector"}) {
        if (response->body.find(sign) != std::string::npos) fault = sign;
      }
    }
    if (fault.empty()) return true;
    ++failures;
    std::lock_guard lock(mutex);
    if (shown.size() < 20) {
      std::string detail = response ? response->body.substr(0, 600) : "";
      shown.push_back(what + ": " + fault + (detail.empty() ? "" : "\n    " + detail));
    }
    return false;
  }
};

// One logged-in browser: its session cookie, and the site's own pages as Referer and Origin. Its
// requests go to the servers' ports in turn.
class Browser {
 public:
  Browser(const std::vector<int>& ports, Tally& tally, std::string username)
      : tally_(tally), username_(std::move(username)) {
    for (const int port : ports) clients_.push_back(std::make_unique<test::HttpClient>(port, std::chrono::seconds(120)));
  }

  bool LogIn() {
    auto response = Next().PostForm(kProgram + "/checkpassword",
                                      {{"Username", username_}, {"Password", PasswordOf(username_)}},
                                      {{"Referer", kSite + kProgram + "/"}, {"Origin", kSite}});
    if (!tally_.Check(response, username_ + " login")) return false;
    const std::string cookie = response->Header("Set-Cookie");
    cookie_ = cookie.substr(0, cookie.find(';'));
    return !cookie_.empty();
  }

  bool LoggedIn() const { return !cookie_.empty(); }

  std::optional<HttpResponse> Post(const std::string& selector, const Headers& fields,
                                   const std::string& referer) {
    auto response = Next().PostForm(kProgram + "/" + selector, fields,
                                      {{"Cookie", cookie_}, {"Referer", kSite + kProgram + referer},
                                       {"Origin", kSite}});
    return tally_.Check(response, username_ + " POST " + selector) ? response : std::nullopt;
  }
  std::optional<HttpResponse> Get(const std::string& path, const std::string& referer) {
    auto response = Next().Get(kProgram + path,
                                {{"Cookie", cookie_}, {"Referer", kSite + kProgram + referer}});
    return tally_.Check(response, username_ + " GET " + path) ? response : std::nullopt;
  }

  static inline const std::string kSite = "http://127.0.0.1";
  static inline const std::string kProgram = "/cgi-bin/Tallibox.exe";

 private:
  test::HttpClient& Next() { return *clients_[next_++ % clients_.size()]; }

  std::vector<std::unique_ptr<test::HttpClient>> clients_;
  std::size_t next_ = 0;
  Tally& tally_;
  std::string username_;
  std::string cookie_;
};

// The records of a list page with the markers they show: (identifier, marker) in page order.
std::vector<std::pair<std::string, std::string>> ListedRecords(const std::string& page,
                                                               const std::string& kind) {
  const std::regex pattern = kind == "TS" ? std::regex("(TS-[0-9]+-[0-9]+)-r1<BR>.*?/gettimesheet2?/([0-9]+)/")
                                          : std::regex("(EX-[0-9]+-[0-9]+)</TD>.*?/getexpense2?/([0-9]+)/");
  std::vector<std::pair<std::string, std::string>> records;
  for (std::sregex_iterator it(page.begin(), page.end(), pattern), end; it != end; ++it) {
    records.emplace_back((*it)[2], (*it)[1]);
  }
  return records;
}

// The ticked-box fields of a list page: the hidden identifier of each box ("TimesheetID_3").
std::vector<std::pair<std::string, std::string>> ListBoxes(const std::string& page,
                                                           const std::string& idField) {
  const std::regex pattern(idField + "_([0-9]+) TYPE=HIDDEN VALUE=([0-9]+)");
  std::vector<std::pair<std::string, std::string>> boxes;
  for (std::sregex_iterator it(page.begin(), page.end(), pattern), end; it != end; ++it) {
    boxes.emplace_back((*it)[1], (*it)[2]);
  }
  return boxes;
}

struct Submission {
  std::string marker;
  std::string kind;      // "TS" or "EX"
  bool answered = false;  // the request succeeded
  std::string id;        // as the list after it showed; "" when it was not listed
  std::string replaces;  // the marker of the record it re-submitted
  std::string earlier;   // the identifier it re-submitted
  std::string page;      // what its answer said: its status, title and first heading
};

// A page in brief, for the faults: its status, its title and its first heading.
std::string PageInBrief(const HttpResponse& response) {
  const auto between = [&](const std::string& open, const std::string& close) {
    const std::size_t at = response.body.find(open);
    if (at == std::string::npos) return std::string();
    const std::size_t from = at + open.size();
    return response.body.substr(from, std::min<std::size_t>(response.body.find(close, from) - from, 120));
  };
  return std::to_string(response.status) + " \"" + between("<TITLE>", "</TITLE>") + "\" \"" +
         between("<H2>", "</H2>") + "\"";
}

// The fields of one timesheet, as the form sends them, with three typed-in rows.
Headers TimesheetFields(const std::string& userId, int employee, const std::string& marker, int n,
                        const std::string& week, const std::string& earlier) {
  Headers form = {{"MSIE", "1"}, {"UserID", userId}, {"PageID", "0"}, {"CALLFUNC", "0"},
                  {"TimesheetID", earlier.empty() ? "0" : earlier},
                  {"EmployeeID", "Stress, Employee-" + std::to_string(employee)},
                  {"Sunday_Date", week}, {"Another", "0"}, {"totalhours", "0"}};
  const char* days[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  for (int row = 1; row <= 3; ++row) {
    const std::string p = "client" + std::to_string(row) + "_";
    for (const char* day : days) {
      form.emplace_back(p + day, std::string(day) == "mon" ? std::to_string(RowHours(n, row)) : "0");
    }
    form.emplace_back(p + "ClientName", marker + "-r" + std::to_string(row));
    form.emplace_back(p + "Engagement", "");
    form.emplace_back(p + "WorkCode", "");
    form.emplace_back(p + "total", std::to_string(RowHours(n, row)));
    form.emplace_back(p + "rate", "10");
    form.emplace_back(p + "charge", "Hourly");
    form.emplace_back(p + "Billed", "ON");
    form.emplace_back("ProfileID_" + std::to_string(row), "0");
  }
  return form;
}

// The fields of one expense report: a lunch on Monday and mileage on Wednesday to the marker.
Headers ExpenseFields(const std::string& userId, int employee, const std::string& marker, int n,
                      const std::string& week, const std::string& earlier) {
  const std::int64_t cents = ItemCents(n);
  Headers form = {{"MSIE", "1"}, {"UserID", userId}, {"CALLFUNC", "0"},
                  {"EmployeeID", "Stress, Employee-" + std::to_string(employee)},
                  {"purpose", marker}, {"customer", marker}, {"Sunday_Date", week},
                  {"GasPrice2", "0.28"}, {"City", ",,,,,,,"}, {"MiscDate", ",,,"}, {"MiscRea", ",,,"},
                  {"MiscAmt", ",,,"}, {"GRID_COUNTER", "2"}, {"ADJ_VALUE1", "0"}, {"ADJ_VALUE2", "0"},
                  {"ADJ_VALUE3", "0"}, {"GRID_DEST", marker + ","},
                  {"ExpenseReportID", earlier.empty() ? "0" : earlier}};
  for (int c = 1; c <= 12; ++c) {
    const std::string k = std::to_string(c);
    std::string values, cells;
    if (c == 7) {
      values = std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100) + ",";
      cells = "Mon_7_2,";
    } else if (c == 10) {
      values = "28.00,";
      cells = "Wed_10_4,";
    }
    form.emplace_back("GRID_VALUES_" + k, values);
    form.emplace_back("GRID_CELLS_" + k, cells);
  }
  return form;
}

struct Options {
  int clients = 50;
  int submissions = 100;
  int servers = 1;
  std::string database;  // a PostgreSQL database's URI; empty for the site's database file
  bool keep = false;
};

int Run(const Options& options) {
  test::TempDir dir;
  const fs::path site = dir / "site";
  const std::string database = options.database.empty() ? (site / "db" / "Tallibox.mdb").string() : options.database;
  const fs::path html = site / "html";

  // The site: the administrator from the site tool, two managers and the employees, every
  // password set with the site tool.
  const std::string onServer = options.database.empty() ? "" : " --database '" + options.database + "'";
  if (std::system((kAdminBinary + " create '" + site.string() + "' --password " + PasswordOf("admin") +
                   onServer + " >/dev/null").c_str()) != 0) {
    std::cerr << "cannot create the site\n";
    return 2;
  }
  std::vector<std::int64_t> employeeIds, managerIds;
  std::int64_t adminId = 0;
  {
    Database db = Database::Open(database);
    SetMarkerLayouts(db);
    Statement admin = db.Prepare("SELECT EmployeeID FROM Employees WHERE Username = 'admin'");
    admin.StepToRow();
    adminId = admin.Integer("EmployeeID");
    admin.Finish();
    const auto add = [&](const std::string& username, const std::string& level, std::int64_t manager) {
      const std::int64_t id =
          db.Prepare("INSERT INTO Employees (FirstName, LastName, EmployeeNumber, Department, "
                     "Corporation, CostCenter, Username, AccessLevel, ManagerID) VALUES "
                     "(:u, 'Stress', :u, 'Sales', 'QT', '100', :u, :level, :manager)")
              .Bind(":u", username).Bind(":level", level).Bind(":manager", manager)
              .Insert();
      if (manager == 0) {
        db.Prepare("UPDATE Employees SET ManagerID = :id WHERE EmployeeID = :id").Bind(":id", id).Run();
      }
      return id;
    };
    for (int m = 0; m < 2; ++m) managerIds.push_back(add("manager" + std::to_string(m), "Manager", 0));
    for (int c = 0; c < options.clients; ++c) {
      employeeIds.push_back(add("employee" + std::to_string(c), "User", managerIds[c % 2]));
    }
  }
  for (int m = 0; m < 2; ++m) SetPassword(site, "manager" + std::to_string(m));
  for (int c = 0; c < options.clients; ++c) {
    if (!SetPassword(site, "employee" + std::to_string(c))) {
      std::cerr << "the site tool could not set a password\n";
      return 2;
    }
  }

  std::vector<std::unique_ptr<test::RunningServer>> servers;
  std::vector<int> ports;
  for (int s = 0; s < options.servers; ++s) {
    servers.push_back(
        std::make_unique<test::RunningServer>(site, std::vector<std::string>{}, dir / ("server" + std::to_string(s) + ".log")));
    if (servers.back()->Port() == 0) {
      std::cerr << "the server did not start\n" << servers.back()->Log();
      return 2;
    }
    ports.push_back(servers.back()->Port());
  }
  Tally tally;

  // Everyone logs in first, four at a time, as people arrive: a login costs a deliberately slow
  // password hash, and a crowd of them at one instant waits longer than the server's queue
  // allows (it answers 503, as it should).
  std::vector<std::unique_ptr<Browser>> employees, managers;
  for (int c = 0; c < options.clients; ++c) {
    employees.push_back(std::make_unique<Browser>(ports, tally, "employee" + std::to_string(c)));
  }
  for (int m = 0; m < 2; ++m) {
    managers.push_back(std::make_unique<Browser>(ports, tally, "manager" + std::to_string(m)));
  }
  Browser administrator(ports, tally, "admin");
  std::vector<Browser*> everyone{&administrator};
  for (auto& b : managers) everyone.push_back(b.get());
  for (auto& b : employees) everyone.push_back(b.get());
  std::atomic<std::size_t> nextLogin{0};
  std::vector<std::thread> logins;
  for (int t = 0; t < 4; ++t) {
    logins.emplace_back([&] {
      for (std::size_t i; (i = nextLogin++) < everyone.size();) everyone[i]->LogIn();
    });
  }
  for (std::thread& thread : logins) thread.join();

  const auto started = std::chrono::steady_clock::now();
  // The employees.
  std::vector<std::vector<Submission>> submitted(static_cast<std::size_t>(options.clients));
  std::atomic<int> running{options.clients};
  std::vector<std::thread> threads;
  for (int c = 0; c < options.clients; ++c) {
    threads.emplace_back([&, c] {
      std::mt19937 random(static_cast<unsigned>(c) * 7919u + 1);
      Browser& browser = *employees[static_cast<std::size_t>(c)];
      const std::string userId = std::to_string(employeeIds[static_cast<std::size_t>(c)]);
      std::vector<Submission>& mine = submitted[static_cast<std::size_t>(c)];
      if (browser.LoggedIn()) {
        for (int n = 0; n < options.submissions; ++n) {
          Submission s;
          s.kind = n % 2 == 0 ? "TS" : "EX";
          s.marker = s.kind + "-" + std::to_string(c) + "-" + std::to_string(n);
          // About every third one re-submits the client's latest listed record of its kind.
          std::string& earlier = s.earlier;
          if (random() % 3 == 0) {
            for (auto it = mine.rbegin(); it != mine.rend(); ++it) {
              if (it->kind == s.kind && !it->id.empty()) {
                earlier = it->id;
                s.replaces = it->marker;
                break;
              }
            }
          }
          const std::string& week = kWeeks[random() % 4];
          const bool timesheet = s.kind == "TS";
          const auto response =
              timesheet ? browser.Post("newtimesheet", TimesheetFields(userId, employeeIds[c], s.marker, n, week, earlier),
                                       "/create_ts/" + userId)
                        : browser.Post("newexpense", ExpenseFields(userId, employeeIds[c], s.marker, n, week, earlier),
                                       "/create/" + userId);
          if (response) {
            // An approved record is not replaced, nor one that another request deleted or
            // replaced meanwhile: its own page says so, and nothing changed.
            s.answered = response->body.find("It has been approved.") == std::string::npos &&
                         response->body.find("changed or deleted meanwhile") == std::string::npos;
            if (!s.answered) s.replaces.clear();
            for (const auto& [id, marker] : ListedRecords(response->body, s.kind)) {
              if (marker == s.marker) s.id = id;
            }
            s.page = PageInBrief(*response);
          }
          mine.push_back(s);
        }
      }
      --running;
    });
  }

  // The managers approve about half of what they find, now and again.
  std::atomic<long> approvals{0}, deletions{0}, exports{0}, compactions{0};
  std::mutex deletedMutex;
  std::set<std::string> deletedMarkers;
  std::vector<std::string> deletionLog;  // "TS 12 TS-2-2": what the administrator ticked, and the markers listed with it
  for (int m = 0; m < 2; ++m) {
    threads.emplace_back([&, m] {
      std::mt19937 random(1000u + static_cast<unsigned>(m));
      Browser& browser = *managers[static_cast<std::size_t>(m)];
      if (!browser.LoggedIn()) return;
      const std::string userId = std::to_string(managerIds[static_cast<std::size_t>(m)]);
      while (running > 0) {
        // Manager m manages every second employee, from the m-th on.
        const std::size_t managed = (employeeIds.size() + 1 - static_cast<std::size_t>(m)) / 2;
        const std::int64_t employee = employeeIds[(random() % managed) * 2 + static_cast<std::size_t>(m)];
        const bool timesheets = random() % 2 == 0;
        const std::string idField = timesheets ? "TimesheetID" : "ExpenseReportID";
        const auto list = browser.Post(timesheets ? "approvetimesheet" : "approveexpense",
                                       {{"UserID", userId}, {"EmployeeID", std::to_string(employee)}},
                                       timesheets ? "/approve_ts/" + userId : "/approve/" + userId);
        if (!list) continue;
        const auto boxes = ListBoxes(list->body, idField);
        Headers fields = {{"UserID", userId}, {"EmployeeID", std::to_string(employee)},
                          {"itemcount", std::to_string(boxes.size())}};
        for (const auto& [k, id] : boxes) {
          fields.emplace_back(idField + "_" + k, id);
          if (random() % 2 == 0) fields.emplace_back("checked" + k, "ON");
        }
        if (browser.Post(timesheets ? "approve_ts" : "approve", fields,
                         timesheets ? "/approvetimesheet" : "/approveexpense")) {
          ++approvals;
        }
      }
    });
  }

  // The administrator deletes a record now and again, exports both kinds and compacts.
  threads.emplace_back([&] {
    std::mt19937 random(4242u);
    Browser& browser = administrator;
    if (!browser.LoggedIn()) return;
    const std::string userId = std::to_string(adminId);
    for (long round = 0; running > 0; ++round) {
      const std::int64_t employee = employeeIds[random() % employeeIds.size()];
      const bool timesheets = random() % 2 == 0;
      const std::string kind = timesheets ? "TS" : "EX";
      const std::string idField = timesheets ? "TimesheetID" : "ExpenseReportID";
      const auto list = browser.Post(timesheets ? "deletetimesheet" : "deleteexpense",
                                     {{"UserID", userId}, {"EmployeeID", std::to_string(employee)}},
                                     timesheets ? "/delete_ts/" + userId : "/delete/" + userId);
      if (list) {
        const auto boxes = ListBoxes(list->body, idField);
        const auto records = ListedRecords(list->body, kind);
        if (!boxes.empty()) {
          const auto& [k, id] = boxes[random() % boxes.size()];
          Headers fields = {{"UserID", userId}, {"EmployeeID", std::to_string(employee)},
                            {"itemcount", std::to_string(boxes.size())}, {"checked" + k, "ON"}};
          for (const auto& [box, boxId] : boxes) fields.emplace_back(idField + "_" + box, boxId);
          // What the page showed for the box is what goes, if it is still there.
          {
            std::lock_guard lock(deletedMutex);
            std::string shown;
            for (const auto& [listed, marker] : records) {
              if (listed == id) {
                deletedMarkers.insert(marker);
                shown += " " + marker;
              }
            }
            deletionLog.push_back(kind + " " + id + shown);
          }
          if (browser.Post(timesheets ? "delete_ts" : "delete", fields,
                           timesheets ? "/deletetimesheet" : "/deleteexpense")) {
            ++deletions;
          }
        }
      }
      if (round % 3 == 0) {
        const std::string selector = timesheets ? "interface_ts" : "interface";
        if (browser.Get("/" + selector + "/" + userId, "/menu/" + userId) &&
            browser.Post(selector, {{"UserID", userId}}, "/" + selector + "/" + userId)) {
          ++exports;
        }
      }
      if (round % 10 == 9) {
        if (browser.Get("/compactdbase/" + userId, "/admin/" + userId)) ++compactions;
      }
    }
    // A last export of each kind takes what was approved at the end.
    for (const std::string selector : {"interface_ts", "interface"}) {
      if (browser.Get("/" + selector + "/" + userId, "/menu/" + userId) &&
          browser.Post(selector, {{"UserID", userId}}, "/" + selector + "/" + userId)) {
        ++exports;
      }
    }
  });
  for (std::thread& thread : threads) thread.join();
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
  for (auto& server : servers) server->Stop();

  // The checks.
  Faults faults;
  IntegrityCheck(database, faults);
  const StoredRecords stored = CheckStoredRecords(database, faults);
  std::size_t files = 0;
  CheckExportFiles(html, database, stored, faults, &files);
  std::set<std::string> replaced;
  for (const auto& mine : submitted) {
    for (const Submission& s : mine) {
      if (s.answered && !s.replaces.empty()) replaced.insert(s.replaces);
    }
  }
  long submissions = 0, resubmissions = 0;
  for (const auto& mine : submitted) {
    for (const Submission& s : mine) {
      ++submissions;
      if (!s.replaces.empty()) ++resubmissions;
      const auto& byMarker = s.kind == "TS" ? stored.timesheets : stored.reports;
      const bool present = byMarker.count(s.marker) > 0;
      const std::string told = " (answered " + s.page + (s.id.empty() ? ", not listed" : ", listed as " + s.id) +
                               (s.earlier.empty() ? "" : "; it re-submitted " + s.earlier + ", " + s.replaces) + ")";
      if (!s.answered) {
        if (present) faults.push_back(s.marker + " is stored, though its request failed or was refused" + told);
      } else if (replaced.count(s.marker)) {
        if (present) faults.push_back(s.marker + " is stored beside the submission that replaced it" + told);
      } else if (!present && !deletedMarkers.count(s.marker)) {
        faults.push_back(s.marker + " is lost: neither stored, replaced nor deleted" + told);
      } else if (present && s.id.empty()) {
        // A stored submission's answer is the list of the employee's records, this one in it
        // (one that is still there was never deleted, so it was there for the list).
        faults.push_back(s.marker + " was answered by a page that does not list it" + told);
      }
    }
  }

  std::cout << "clients: " << options.clients << " employees x " << options.submissions
            << " submissions, 2 managers, 1 administrator\n"
            << "submissions: " << submissions << " (" << resubmissions << " re-submissions)\n"
            << "approval posts: " << approvals << ", deletion posts: " << deletions
            << ", exports: " << exports << " (" << files << " files), compactions: " << compactions << "\n"
            << "stored: " << stored.timesheets.size() << " timesheets (" << stored.markedTimesheets.size()
            << " exported), " << stored.reports.size() << " expense reports ("
            << stored.markedReports.size() << " exported)\n"
            << "requests: " << tally.requests << " (the work took " << seconds << " s), failures: " << tally.failures
            << ", faults in the stored state: " << faults.size() << "\n";
  for (const std::string& shown : tally.shown) std::cout << "  failed: " << shown << "\n";
  for (std::size_t i = 0; i < faults.size() && i < 20; ++i) std::cout << "  fault: " << faults[i] << "\n";
  if (!faults.empty()) {
    std::cout << "  the administrator ticked for deletion (kind, identifier, the markers listed with it):\n";
    for (const std::string& ticked : deletionLog) std::cout << "    " << ticked << "\n";
  }
  if (options.keep) {
    const fs::path kept = fs::temp_directory_path() / "tallibox-concurrency-site";
    fs::remove_all(kept);
    fs::copy(dir.path(), kept, fs::copy_options::recursive);
    std::cout << "site kept in " << kept.string() << "\n";
  }
  return tally.failures == 0 && faults.empty() ? 0 : 1;
}

}  // namespace
}  // namespace tallibox::stress

int main(int argc, char** argv) {
  tallibox::stress::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--clients" && i + 1 < argc) {
      options.clients = std::atoi(argv[++i]);
    } else if (arg == "--submissions" && i + 1 < argc) {
      options.submissions = std::atoi(argv[++i]);
    } else if (arg == "--servers" && i + 1 < argc) {
      options.servers = std::atoi(argv[++i]);
    } else if (arg == "--database" && i + 1 < argc) {
      options.database = argv[++i];
    } else if (arg == "--keep") {
      options.keep = true;
    } else {
      std::cerr << "usage: tallibox-concurrency [--clients N] [--submissions N] [--servers N] [--database URI] [--keep]\n";
      return 2;
    }
  }
  if (options.clients < 2 || options.submissions < 1 || options.servers < 1) {
    std::cerr << "at least 2 clients, 1 submission and 1 server\n";
    return 2;
  }
  return tallibox::stress::Run(options);
}
