/*
 * Fills a site that has no timesheets or expense reports yet with made-up employees, client
 * profiles, timesheets and expense reports, for measuring the site under load. GenerateSiteData
 * checks the options, the site's existing records and the user names it would take. It then adds
 * the employees and client profiles in one transaction. It hands them to a Generator, which stores
 * one week for every employee at a time, with about kEmployeeWeeksPerBatch employee-weeks per
 * transaction. Each record's content comes from a Random seeded by the employee's position and the
 * week, so the same options give the same records; only the dates follow the day it runs.
 */
#include "site/site_generator.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "admin/admin_queries.hpp"
#include "app/currency.hpp"
#include "app/dates.hpp"
#include "auth/passwords.hpp"
#include "db/database.hpp"
#include "expenses/expense_field_lists.hpp"
#include "expenses/expense_form.hpp"
#include "expenses/expense_storage.hpp"
#include "platform/request_failure.hpp"
#include "site/site_maintenance.hpp"
#include "site/site_queries.hpp"
#include "site/site_tool.hpp"
#include "timesheets/timesheet_storage.hpp"

namespace tallibox {
namespace fs = std::filesystem;
namespace {

constexpr int kTeamSize = 10;            // a manager and the nine employees it manages
constexpr int kEmployeeWeeksPerBatch = 10000;  // one transaction stores about this many

// Names cycle: the first name changes with every employee, and the last name once per 20, so name
// pairs repeat only after 500 employees.
constexpr const char* kFirstNames[] = {"Avery", "Blake", "Casey", "Dana", "Eli", "Frances",
                                       "Gray", "Harper", "Indra", "Jules", "Kai", "Lena",
                                       "Milo", "Nadia", "Oren", "Priya", "Quinn", "Rosa",
                                       "Sami", "Tess"};
constexpr const char* kLastNames[] = {"Abbott", "Barros", "Castell", "Dunmore", "Ekberg",
                                      "Farrow", "Galvez", "Holm", "Ivers", "Jansen", "Kowal",
                                      "Lindqvist", "Marsh", "Nakamura", "Okafor", "Pryce",
                                      "Quade", "Rennick", "Sorensen", "Tamura", "Ulloa",
                                      "Varga", "Whitlock", "Yates", "Zeller"};
constexpr const char* kTitles[] = {"Consultant", "Analyst", "Senior Consultant", "Engineer"};
// Twelve clients with three engagements each make the 36 profiles that the stepping in
// TimesheetRows counts on.
constexpr const char* kClients[] = {"Acme Freight", "Birchwood Clinic", "Cobalt Mining",
                                    "Dunmore & Sons", "Eastgate Bank", "Fernhill Schools",
                                    "Granite Insurance", "Harbor Logistics", "Ironleaf Foods",
                                    "Juniper Energy", "Kestrel Air", "Lumen Retail"};
constexpr const char* kCities[] = {"Boston", "Chicago", "Denver", "Portland, OR", "Austin",
                                   "Atlanta", "Seattle", "Phoenix"};
constexpr const char* kDestinations[] = {"Client site", "Plant visit", "Branch office",
                                         "Warehouse", "Airport"};
constexpr const char* kPurposes[] = {"Project kickoff", "Quarterly review", "Site survey",
                                     "Training", "Requirements workshop", "Go-live support"};

// ExpenseCategoryID of the rows of the expense report form.
enum Category {
  kAirfare = 1, kTaxi = 2, kTolls = 3, kLodging = 5, kBreakfast = 6, kLunch = 7, kDinner = 8,
  kEntertainment = 9, kPhone = 11, kMiscellaneous = 12
};

// A small deterministic generator (SplitMix64), seeded per employee and week so that the same
// options always give the same records.
class Random {
 public:
  // Both seeds enter the starting state, so every draw depends on the employee and the week.
  Random(std::uint64_t a, std::uint64_t b) : state_(a * 0x9E3779B97F4A7C15ULL ^ (b + 0x632BE59BD9B4E019ULL)) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 to n - 1.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  // One time in n.
  bool OneIn(int n) { return Below(n) == 0; }
  // Whole cents from `low` to `high` dollars, as currency.
  std::int64_t Dollars(int low, int high) {
    // Draws a whole number of cents from low * 100 to high * 100 inclusive, then multiplies by
    // 100. Dollars(7, 18) picks one of 1101 values from 700 to 1800, returned times 100.
    return (static_cast<std::int64_t>(low) * 100 + Below((high - low) * 100 + 1)) * 100;
  }

 private:
  std::uint64_t state_;
};

struct Employee {
  std::int64_t id = 0;
  bool profileLayout = false;  // RateAccess: its timesheets pick client profiles
};

struct ClientProfile {
  std::int64_t id = 0;
  std::string client;
  std::string engagement;
  bool bill = false;
  std::string charge;
  std::int64_t rate = 0;
};

// Each client gets the engagements E01, E02 and MNT, prefixed with the client's first two letters
// ("AcE01"). The running count n sets the rest: n % 6 == 5 is not billed, and n % 4 == 3 is Flat.
// For n = 3 the profile is Flat at (500 + 250 * 3) = 1250 * kCurrencyUnit; for n = 0 it is Hourly
// at 75 * kCurrencyUnit.
std::vector<ClientProfile> AddClientProfiles(Database& db) {
  std::vector<ClientProfile> profiles;
  Statement insert = db.Prepare(kAddProfile, "ClientProfiles");
  int n = 0;
  for (const char* client : kClients) {
    for (const char* engagement : {"E01", "E02", "MNT"}) {
      ClientProfile p;
      p.client = client;
      p.engagement = std::string(client).substr(0, 2) + engagement;
      p.bill = n % 6 != 5;
      p.charge = n % 4 == 3 ? "Flat" : "Hourly";
      p.rate = p.charge == "Flat" ? (500 + 250 * (n % 5)) * kCurrencyUnit
                                  : (75 + 25 * (n % 7)) * kCurrencyUnit;
      ++n;
      insert.Bind(":client", p.client)
          .Bind(":engagement", p.engagement)
          .Bind(":bill", p.bill ? 1 : 0)
          .Bind(":charge", p.charge)
          .Bind(":rate", p.rate)
          .Bind(":comments", p.bill ? "" : "Not billed to the client");
      // The id that Insert returns is kept, so that timesheet rows can refer to this profile.
      p.id = insert.Insert();
      profiles.push_back(std::move(p));
    }
  }
  return profiles;
}

// Employee n is a manager when n is a multiple of kTeamSize; the others report to the most recent
// manager before them. Employee 0 is always a manager, so that manager always exists.
std::vector<Employee> AddEmployees(Database& db, int count, const std::string& passwordHash) {
  Statement insert = db.Prepare(kAddGeneratedEmployee, "AddEmployee");
  Statement self = db.Prepare(kSetManager, "AddManagerID");
  std::vector<Employee> employees;
  std::int64_t manager = 0;
  for (int n = 0; n < count; ++n) {
    const bool isManager = n % kTeamSize == 0;
    const int team = n / kTeamSize;
    const std::string username = GeneratedUsername(n, count);
    Employee e;
    // Every third employee, starting at n = 1, uses the profile layout.
    e.profileLayout = n % 3 == 1;
    insert.Bind(":first", kFirstNames[n % std::size(kFirstNames)])
        .Bind(":last", kLastNames[(n / std::size(kFirstNames)) % std::size(kLastNames)])
        .Bind(":number", std::to_string(100000 + n))
        .Bind(":title", isManager ? "Engagement Manager" : kTitles[n % std::size(kTitles)])
        .Bind(":department", std::to_string(1 + team % 5))
        .Bind(":email", username + "@example.com")
        .Bind(":username", username)
        .Bind(":password", passwordHash)
        .Bind(":costcenter", std::to_string(100 + team % 20))
        .Bind(":level", isManager ? "Manager" : "User")
        .Bind(":rate", e.profileLayout ? 1 : 0);
    if (isManager) {
      // A manager is inserted without a manager and then pointed at itself by the second
      // statement, because its id is known only after the insert.
      insert.BindNull(":manager");
    } else {
      insert.Bind(":manager", manager);
    }
    e.id = insert.Insert();
    if (isManager) {
      // A manager is one of its own employees.
      manager = e.id;
      self.Bind(":manager", e.id).Bind(":id", e.id).Run();
    }
    employees.push_back(e);
  }
  return employees;
}

// The rows of one timesheet of a series of `sheets`; `sheet` counts from 0. A day's hours
// (`dayUnits` half hours) are shared between the sheets and the rows.
std::vector<StoredTimesheetRow> TimesheetRows(Random& random, const Employee& employee,
                                        const std::vector<ClientProfile>& profiles, int sheet,
                                        int sheets, int dayUnits, int dayOff) {
  // Integer splitting keeps the totals exact, because the last sheet and the last row take the
  // remainder. Sixteen half hours over 3 sheets gives 5, 5 and 6, and a sheet of 5 split over 2
  // rows gives 2 and 3.
  const int rowCount = 1 + random.Below(3);
  int sheetUnits = dayUnits / sheets;
  if (sheet == sheets - 1) sheetUnits = dayUnits - sheetUnits * (sheets - 1);
  const int firstProfile = random.Below(static_cast<int>(profiles.size()));
  std::vector<StoredTimesheetRow> rows;
  for (int r = 0; r < rowCount; ++r) {
    StoredTimesheetRow row;
    int rowUnits = sheetUnits / rowCount;
    if (r == rowCount - 1) rowUnits = sheetUnits - rowUnits * (rowCount - 1);
    for (int day = 1; day <= 5; ++day) {  // Monday to Friday
      // The day off gets no hours. A dayOff of 0 matches no weekday, so every weekday is filled.
      if (day != dayOff) row.hours[day] = rowUnits * 5000;
    }
    if (r == 0 && random.OneIn(12)) row.hours[6] = 4 * kCurrencyUnit;  // a Saturday
    row.workCode = "W" + std::to_string(100 + random.Below(900));
    if (employee.profileLayout) {
      // Three different profiles at most: steps of 7 through the 36 profiles never meet.
      const ClientProfile& p = profiles[(firstProfile + 7 * r) % profiles.size()];
      row.profileId = p.id;
      row.client = p.client;
      row.engagement = p.engagement;
      row.bill = p.bill;
      row.rate = p.rate;
      row.charge = p.charge;
    } else {
      // Rows of the other layout draw their own client, engagement, billing and rate each time.
      const int client = random.Below(static_cast<int>(std::size(kClients)));
      row.client = kClients[client];
      row.engagement = "E" + std::to_string(1 + random.Below(20));
      row.bill = !random.OneIn(7);
      if (random.OneIn(10)) {
        row.charge = "Flat";
        row.rate = (400 + 100 * random.Below(10)) * kCurrencyUnit;
      } else {
        row.charge = "Hourly";
        row.rate = (80 + 5 * random.Below(30)) * kCurrencyUnit;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// One week's expense report of an employee: its items in the order the form sends them (by
// category, then by day), its justification lines, the cities of the days and the advances.
StoredExpenseReport ExpenseReport(Random& random, const CalendarDate& sunday) {
  // Draws happen in a fixed order, so adding, removing or reordering any random call changes every
  // later value of this employee's week.
  StoredExpenseReport week;
  std::array<std::string, 7> cities;
  const auto justify = [&](int day, const char* reason, std::int64_t amount) {
    // Day 1 is Sunday, so day d falls d - 1 days after `sunday`.
    week.justifications.push_back({IsoDate(AddDays(sunday, day - 1)), reason, amount});
  };
  week.sunday = sunday;
  week.gasPrice = kDefaultGasPrice;
  week.reportName = kClients[random.Below(static_cast<int>(std::size(kClients)))];
  week.purpose = kPurposes[random.Below(static_cast<int>(std::size(kPurposes)))];
  std::vector<ExpenseItem> items;
  const auto add = [&](int category, int day, std::int64_t amount, std::string destination = {}) {
    items.push_back({category, day, amount, std::move(destination)});
  };
  if (random.OneIn(2)) {
    // A trip from Monday, two to four days long.
    const int first = 2;
    // Day 2 is Monday and the last day is Tuesday to Thursday. Lodging and dinner fall on every
    // day but the last, breakfast on every day but the first, and lunch on every day.
    const int last = first + 1 + random.Below(3);
    const std::string city = kCities[random.Below(static_cast<int>(std::size(kCities)))];
    for (int day = first; day <= last; ++day) cities[day - 1] = city;
    add(kAirfare, first, random.Dollars(240, 640));
    add(kTaxi, first, random.Dollars(18, 60));
    add(kTaxi, last, random.Dollars(18, 60));
    for (int day = first; day <= last; ++day) {
      if (day < last) add(kLodging, day, random.Dollars(110, 240));
      if (day > first) add(kBreakfast, day, random.Dollars(7, 18));
      add(kLunch, day, random.Dollars(9, 24));
      if (day < last) add(kDinner, day, random.Dollars(18, 65));
    }
    if (random.OneIn(5)) {
      const std::int64_t amount = random.Dollars(80, 220);
      add(kEntertainment, first + 1, amount);
      justify(first + 1, "Dinner with the client's project team", amount);
    }
    if (random.OneIn(3)) week.advances[0] = 300 * kCurrencyUnit;
    if (random.OneIn(6)) week.advances[1] = 200 * kCurrencyUnit;
  } else {
    // Days at nearby sites by car.
    const int visits = 1 + random.Below(2);
    for (int v = 0; v < visits; ++v) {
      // Visit v falls on day 2 + 2v or the day after, so visits fall on Monday or Tuesday, then
      // Wednesday or Thursday, and two visits never share a day.
      const int day = 2 + 2 * v + random.Below(2);
      const int miles = 12 + random.Below(170);
      // The miles times the price per mile, as the form's script fills the row: whole cents
      // at the default price.
      add(kAutoMileage, day, miles * kDefaultGasPrice,
          kDestinations[random.Below(static_cast<int>(std::size(kDestinations)))]);
      cities[day - 1] = kCities[random.Below(static_cast<int>(std::size(kCities)))];
      if (random.OneIn(2)) add(kTolls, day, random.Dollars(2, 15));
      add(kLunch, day, random.Dollars(9, 24));
    }
    // Day 6 is Friday.
    if (random.OneIn(4)) add(kPhone, 6, random.Dollars(15, 45));
  }
  if (random.OneIn(6)) {
    const std::int64_t amount = random.Dollars(5, 50);
    // Day 4 is Wednesday, the same day as its justification line.
    add(kMiscellaneous, 4, amount);
    justify(4, "Printed handouts for the workshop", amount);
  }
  // Sorts by category, then by day, the order the form sends. The sort is stable, so items equal
  // on both keys keep the order in which they were added.
  std::stable_sort(items.begin(), items.end(), [](const ExpenseItem& a, const ExpenseItem& b) {
    return a.category != b.category ? a.category < b.category : a.day < b.day;
  });
  week.items = std::move(items);
  // Seven cities, Sunday to Saturday, empty on days without a trip or visit, stored as one encoded
  // list.
  week.city = EncodeList(std::vector<std::string>(cities.begin(), cities.end()));
  return week;
}

class Generator {
 public:
  Generator(Database& db, std::vector<Employee> employees, std::vector<ClientProfile> profiles)
      : timesheetWriter_(db),
        reportWriter_(db),
        employees_(std::move(employees)),
        profiles_(std::move(profiles)) {}

  // Each employee's week uses a Random seeded with (e + 1, week + 1). Its timesheets draw from
  // that stream first, then its expense report continues it, so the records depend only on the
  // employee's position and the week, not on how weeks are batched.
  void AddWeek(int week, const CalendarDate& sunday, const RecordStatus& status) {
    for (std::size_t e = 0; e < employees_.size(); ++e) {
      Random random(static_cast<std::uint64_t>(e) + 1, static_cast<std::uint64_t>(week) + 1);
      AddTimesheets(random, employees_[e], sunday, status);
      StoredExpenseReport report = ExpenseReport(random, sunday);
      report.employeeId = employees_[e].id;
      report.status = status;
      reportWriter_.Add(report);
      ++reports;
    }
  }

  // Counts of stored records, which GenerateSiteData reads after the last week.
  std::int64_t timesheets = 0;
  std::int64_t reports = 0;

 private:
  // The number of sheets, the day's hours and the day off are drawn once for the whole series, so
  // every sheet splits the same hours and skips the same day.
  void AddTimesheets(Random& random, const Employee& employee, const CalendarDate& sunday,
                     const RecordStatus& status) {
    // On one week in eight, "Submit Timesheet and Log Another": a series of two or three sheets.
    const int sheets = random.OneIn(8) ? 2 + random.Below(2) : 1;
    const int dayUnits = random.OneIn(4) ? 15 : 16;  // 7.5 or 8 hours a day
    // Either 0, for a full week, or a weekday from 1 to 5 with no hours.
    const int dayOff = random.OneIn(10) ? 1 + random.Below(5) : 0;
    StoredTimesheet timesheet;
    timesheet.employeeId = employee.id;
    timesheet.sunday = sunday;
    timesheet.status = status;
    for (int sheet = 0; sheet < sheets; ++sheet) {
      timesheet.rows = TimesheetRows(random, employee, profiles_, sheet, sheets, dayUnits, dayOff);
      const std::int64_t id = timesheetWriter_.Add(timesheet);
      ++timesheets;
      // The first sheet is stored with pageId 0, and every later sheet of the series carries the
      // first sheet's id.
      if (timesheet.pageId == 0) timesheet.pageId = id;  // the series begins with its first sheet
    }
  }

  TimesheetWriter timesheetWriter_;
  ExpenseReportWriter reportWriter_;
  std::vector<Employee> employees_;
  std::vector<ClientProfile> profiles_;
};

// Runs a query expected to return one row with a column N.
std::int64_t Count(Database& db, const char* sql) {
  Statement s = db.Prepare(sql, "Count");
  s.StepToRow();
  const std::int64_t n = s.Integer("N");
  s.Finish();
  return n;
}

}  // namespace

// Pads the 1-based number with zeros to the width of the employee count, at least four digits.
// GeneratedUsername(0, 50) is "emp0001", and GeneratedUsername(41, 100000) is "emp000042".
std::string GeneratedUsername(int n, int employees) {
  const std::size_t width = std::max<std::size_t>(4, std::to_string(employees).size());
  const std::string number = std::to_string(n + 1);
  return "emp" + std::string(width - std::min(width, number.size()), '0') + number;
}

GeneratedSite GenerateSiteData(const GenerateSiteOptions& options, const GenerateProgress& progress) {
  if (options.employees < 1 || options.employees > 100000) {
    throw SiteToolError("the number of employees must lie between 1 and 100000");
  }
  if (options.weeks < 1 || options.weeks > 5000) {
    throw SiteToolError("the number of weeks must lie between 1 and 5000");
  }
  // A given password is checked before the site is opened; without one, a password is generated.
  if (options.password) CheckNewPassword(*options.password);
  const SiteData data = LocateSite(options.site);

  // The weeks run backwards from the Sunday of today's week.
  const CalendarDate today = LocalToday();
  const CalendarDate lastSunday = SundayOfWeek(today);
  // Turns a date later than today into today's date.
  const auto noLaterThanToday = [&](const CalendarDate& date) {
    return IsoDate(DayNumber(date) > DayNumber(today) ? today : date);
  };

  GeneratedSite generated;
  generated.password = options.password.value_or(GeneratePassword());
  generated.firstUsername = GeneratedUsername(0, options.employees);
  generated.lastUsername = GeneratedUsername(options.employees - 1, options.employees);
  try {
    Database db = OpenSiteDatabase(data);
    // Refuses a site that already holds any timesheet or expense report, and, below, one where an
    // employee has a user name the generator would take.
    if (Count(db, kCountTimesheets) != 0 || Count(db, kCountExpenseReports) != 0) {
      throw SiteToolError("the site already holds timesheets or expense reports");
    }
    {
      // One prepared statement is rebound for each name, and Finish readies it for the next.
      Statement taken = db.Prepare(kCountEmployeesWithUsername, "GetUsername");
      for (int n = 0; n < options.employees; ++n) {
        const std::string name = GeneratedUsername(n, options.employees);
        taken.Bind(":name", name).StepToRow();
        const bool exists = taken.Integer("N") != 0;
        taken.Finish();
        if (exists) throw SiteToolError("an employee has the user name " + name);
      }
    }
    // Hashing costs a fifth of a second: this is a site to measure with, so every generated
    // employee gets the one hash of the one password.
    const std::string hash = HashPassword(generated.password);

    // A crash of the machine halfway may leave a damaged site, to be created and generated again.
    db.PreferSpeedToSafety();

    std::vector<Employee> employees;
    std::vector<ClientProfile> profiles;
    {
      Transaction transaction(db);
      // Employees and profiles are committed before any record, because the records use their ids.
      employees = AddEmployees(db, options.employees, hash);
      profiles = AddClientProfiles(db);
      transaction.Commit();
    }

    Generator generator(db, std::move(employees), std::move(profiles));
    // Fewer weeks go in each transaction as the number of employees grows: 250 employees give 40
    // weeks per batch, and from 5001 employees up each transaction holds one week.
    const int weeksPerBatch = std::max(1, kEmployeeWeeksPerBatch / options.employees);
    for (int first = 0; first < options.weeks; first += weeksPerBatch) {
      Transaction transaction(db);
      const int end = std::min(options.weeks, first + weeksPerBatch);
      for (int week = first; week < end; ++week) {
        const int age = options.weeks - 1 - week;  // 0: the current week
        const CalendarDate sunday = AddDays(lastSunday, -7 * age);
        // Approved on the Monday after the week, exported the day after.
        RecordStatus status;
        // The current week stays unapproved, last week is approved only, and older weeks are
        // approved and interfaced.
        status.approved = age >= 1;
        status.interfaced = age >= 2;
        if (status.approved) status.dateApproved = noLaterThanToday(AddDays(sunday, 8));
        if (status.interfaced) status.dateInterfaced = noLaterThanToday(AddDays(sunday, 9));
        generator.AddWeek(week, sunday, status);
      }
      transaction.Commit();
      // Progress is reported after each commit, as the weeks done so far out of the total.
      if (progress) progress(end, options.weeks);
    }
    generated.timesheets = generator.timesheets;
    generated.expenseReports = generator.reports;
    db.Checkpoint();
  } catch (const RequestFailure& f) {
    throw SiteToolError("cannot generate the records: " + f.Description());
  }
  return generated;
}

}  // namespace tallibox
