#include "timesheets/timesheet_review.hpp"

#include <map>
#include <vector>

#include "app/currency.hpp"
#include "app/database.hpp"
#include "app/employees.hpp"
#include "app/login.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "app/sessions.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "platform/request_failure.hpp"
#include "timesheets/timesheet_form.hpp"

namespace tallibox {
namespace {

constexpr const char* kHourFields[] = {"SunHours", "MonHours", "TueHours", "WedHours",
                                       "ThuHours", "FriHours", "SatHours"};

std::string TextOrEmpty(const Statement& row, std::string_view field) {
  return row.IsNull(field) ? std::string() : row.Text(field);
}

std::string Program(const Request& request) {
  return "/" + HtmlEscape(request.settings.CgiDirectory) + "/Tallibox.exe";
}

void EmitTitleBodyAndBanner(Request& request, bool paragraph) {
  EmitLine(request, "<HTML><HEAD><TITLE>Quorvane Tallimo: Modify Timesheet</TITLE></HEAD>");
  EmitBodyLine(request);
  EmitTitleBanner(request, paragraph);
}

// A stored date as the lists show it ("mm/dd/yy"); "" for none.
std::string ListDate(const Statement& row, std::string_view field) {
  return row.IsNull(field) ? std::string() : ShortDate(FromIsoDate(row.Text(field)));
}

// "(###) ###-####" over a phone number of digits: the digits fill the places from the right,
// the leftmost place takes any extra ones; a text that is not a number stands as it is.
std::string PhoneText(const std::string& phone) {
  if (phone.empty() || phone.find_first_not_of("0123456789") != std::string::npos) return phone;
  std::string digits = phone.substr(std::min(phone.find_first_not_of('0'), phone.size()));
  const std::string pattern = "(###) ###-####";
  std::string out;
  std::size_t next = digits.size();
  for (std::size_t i = pattern.size(); i-- > 0;) {
    if (pattern[i] != '#') {
      out.insert(out.begin(), pattern[i]);
    } else if (next > 0) {
      out.insert(out.begin(), digits[--next]);
    }
  }
  return digits.substr(0, next) + out;
}

struct Employee {
  std::string identity;
  bool rateAccess = false;
};

// The employee of a timesheet form; nothing when there is no such employee.
std::optional<Employee> ReadEmployee(Request& request, std::int64_t employeeId, const char* label) {
  Statement row = request.db->Prepare("SELECT * FROM Employees WHERE EmployeeID = :id", label);
  row.Bind(":id", employeeId);
  if (!row.Step()) return std::nullopt;
  Employee employee{EmployeeIdentity(row.Text("LastName"), row.Text("FirstName"), employeeId),
                    row.Integer("RateAccess") != 0};
  row.Finish();
  return employee;
}

// Loads a stored timesheet into the form's rows and writes the form.
void LoadTimesheet(Request& request, TimesheetForm& form, bool rateAccess) {
  form.dates = WeekOf(form.dates[0]);
  Statement details = request.db->OpenStoredQuery("TimesheetDetails", static_cast<std::int32_t>(form.timesheetId));
  std::vector<std::string> loadedProfiles;
  for (std::size_t k = 0; k < form.rows.size() && details.Step(); ++k) {
    TimesheetRow& row = form.rows[k];
    // The hours exactly as stored, fractions kept: a re-submission changes nothing.
    for (int day = 0; day < 7; ++day) row.hours[day] = details.Integer(kHourFields[day]);
    row.workCode = details.Text("WorkCode");
    if (!rateAccess) {
      row.clientName = details.Text("Client");
      row.engagement = details.Text("Engagement");
      row.billed = details.Integer("Bill") != 0;
      row.rate = details.Integer("Rate");
      row.flat = TextOrEmpty(details, "Charge") != "Hourly";
    } else if (!details.IsNull("ProfileID")) {
      form.profileIds[k] = std::to_string(details.Integer("ProfileID"));
    }
    loadedProfiles.push_back(form.profileIds[k]);
  }
  details.Finish();
  if (rateAccess) {
    CheckTimesheetProfiles(request, loadedProfiles, form.userId);
    WriteProfileTimesheetForm(request, form);
  } else {
    WriteRateTimesheetForm(request, form);
  }
}

}  // namespace

void ShowReviewTimesheetSelect(Request& request, const std::string& userId) {
  Statement level = request.db->Prepare(
      "SELECT AccessLevel FROM Employees WHERE EmployeeID = :id", "GetAccessLevel");
  level.Bind(":id", ToInt32(userId));
  level.Step();
  const bool superUser = level.Text("AccessLevel") == "SuperUser";
  level.Finish();

  EmitLine(request, "<HTML><HEAD><TITLE>Quorvane Tallimo: Modify Timesheet</TITLE></HEAD>");
  EmitBodyLine(request);
  EmitLine(request, "<A NAME=\"top\">");
  EmitTitleBanner(request, true);
  EmitLine(request, "<H2><I>Modify Timesheet</I></H2>");
  const std::string formLine = "<FORM METHOD=POST ACTION=\"" + Program(request) + "/gettimesheet\">";
  const std::string user = UnquotedAttribute(userId);
  if (!superUser) {
    EmitLine(request, "<B>Please enter in the Sunday Week Starting Date for the requested timesheet.<BR>");
    EmitLine(request, "If this field is left blank or the date cannot be found, ALL timesheets will be listed.<BR>");
    EmitLine(request, "If the date entered has more than one timesheet, ONLY those will be listed.</B>");
    EmitLine(request, "<P>");
    EmitLine(request, formLine);
    EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
    Statement employee =
        request.db->Prepare("SELECT * FROM Employees WHERE EmployeeID = :id", "GetEmployeeInfo");
    employee.Bind(":id", ToInt32(userId));
    employee.Step();
    EmitLine(request, "<TR><TD align=right>Employee :</TD><TD><B>" +
                          HtmlEscape(employee.Text("LastName")) + ", " +
                          HtmlEscape(employee.Text("FirstName")) + "</B></TD></TR>");
    employee.Finish();
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=EmployeeID VALUE=" + user + ">");
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + user + ">");
    EmitLine(request, "<TR><TD align=right>Sunday's Date (MM/DD/YY):</TD><TD><INPUT TYPE=TEXT "
                      "NAME=Sunday_Date size=8)></TD></TR>");
    EmitLine(request, "</TABLE><P>");
  } else {
    EmitLine(request, "<B>Please select the employee's name for the requested timesheet.</B><P>");
    EmitLine(request, formLine);
    EmitLine(request, "<TABLE COLSPEC=\"L20 L20\">");
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=\"UserID\" VALUE=" + user + ">");
    EmitLine(request, "<TR><TD align=right>Employee :</TD><TD><SELECT NAME=\"EmployeeID\" SIZE=0>");
    Statement employees = request.db->Prepare(
        "SELECT * FROM Employees ORDER BY AccessLevel, LastName, FirstName", "GetEmployeeInfo");
    while (employees.Step()) {
      EmitLine(request, "<OPTION VALUE=" + std::to_string(employees.Integer("EmployeeID")) + ">" +
                            HtmlEscape(TextOrEmpty(employees, "LastName")) + ", " +
                            HtmlEscape(TextOrEmpty(employees, "FirstName")) + " (" +
                            HtmlEscape(TextOrEmpty(employees, "AccessLevel")) + ")");
    }
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=Sunday_Date VALUE=\"\">");
    EmitLine(request, "</SELECT></TD></TR></TABLE><P>");
  }
  EmitLine(request, "<INPUT NAME=\"Retrieve\" TYPE=\"submit\" VALUE=\"Retrieve Timesheet\">");
  EmitLine(request, "</FORM>");
  EmitPageFooter(request, userId, false);
}

void FindTimesheet(Request& request) {
  const std::string userId = FormValue(request.cgi, "UserID");
  const std::int32_t employeeId = ToInt32(FormValue(request.cgi, "EmployeeID"));
  const std::string sundayText = FormValue(request.cgi, "Sunday_Date");
  RequireActFor(request, employeeId);
  if (sundayText.empty()) {
    ListTimesheets(request, ToInt32(userId), employeeId, std::nullopt);
    return;
  }
  const CalendarDate sunday = ToDate(sundayText);
  const std::optional<Employee> employee = ReadEmployee(request, employeeId, "GetEmployeeInfo");
  if (!employee) throw RequestFailure(kFailureNoCurrentRecord, "No current record (GetEmployeeInfo)");

  Statement week = request.db->Prepare(
      "SELECT TimesheetID FROM Timesheets WHERE DateSubmitted = :sunday AND EmployeeID = :employee "
      "ORDER BY TimesheetID",
      "GetWeekEndDate");
  week.Bind(":sunday", IsoDate(sunday)).Bind(":employee", employeeId);
  std::vector<std::int64_t> found;
  while (week.Step() && found.size() < 2) found.push_back(week.Integer("TimesheetID"));
  week.Finish();
  if (found.empty()) {
    ListTimesheets(request, ToInt32(userId), employeeId, std::nullopt);
  } else if (found.size() == 1) {
    TimesheetForm form;
    form.timesheetId = found[0];
    form.userId = userId;
    form.employeeIdentity = employee->identity;
    form.dates[0] = sunday;
    form.mode = FormMode::Review;
    LoadTimesheet(request, form, employee->rateAccess);
  } else {
    ListTimesheets(request, ToInt32(userId), employeeId, sunday);
  }
}

void OpenTimesheet(Request& request, const std::string& timesheetId, const std::string& userId,
                   FormMode mode) {
  Statement sheet =
      request.db->Prepare("SELECT * FROM Timesheets WHERE TimesheetID = :id", "GetWeekEndDate");
  sheet.Bind(":id", ToInt32(timesheetId));
  sheet.Step();
  const std::int64_t employeeId = sheet.Integer("EmployeeID");
  const CalendarDate sunday = FromIsoDate(sheet.Text("DateSubmitted"));
  sheet.Finish();

  // The owner and a "SuperUser" may reopen a timesheet; the owner's manager may also look.
  bool allowed = MayActFor(request, employeeId);
  if (!allowed && mode == FormMode::ReadOnly) {
    Statement owner =
        request.db->Prepare("SELECT ManagerID FROM Employees WHERE EmployeeID = :id", "GetManager");
    owner.Bind(":id", employeeId);
    allowed = owner.Step() && !owner.IsNull("ManagerID") &&
              owner.Integer("ManagerID") == request.session->employeeId;
  }
  if (!allowed) ShowUnauthorizedAccessPage(request);

  const std::optional<Employee> employee = ReadEmployee(
      request, employeeId, mode == FormMode::Review ? "GetEmployeeID" : "GetEmployeeInfo");
  if (!employee) {
    EmitStandardHead(request, "Error!", TitleForm::Closed, false);
    EmitLine(request, "<H2>Error Encountered: Employee Name, " + std::to_string(employeeId) +
                          ", is not valid!</H2>");
    if (mode == FormMode::ReadOnly) EmitLine(request, "<P><HR WIDTH=85%>");
    EmitPageFooter(request, userId, false);
    return;
  }
  TimesheetForm form;
  form.timesheetId = ToInt32(timesheetId);
  form.userId = userId;
  form.employeeIdentity = employee->identity;
  form.dates[0] = sunday;
  form.mode = mode;
  LoadTimesheet(request, form, employee->rateAccess);
}

void ListTimesheets(Request& request, std::int32_t userId, std::int32_t employeeId,
                    std::optional<CalendarDate> sunday) {
  RequireActFor(request, employeeId);
  const std::string user = std::to_string(userId);
  Database& db = *request.db;
  Statement employee = db.Prepare("SELECT * FROM Employees WHERE EmployeeID = :id", "GetEmployeeInfo");
  employee.Bind(":id", employeeId);
  employee.Step();
  const std::string lastName = employee.Text("LastName");
  const std::string firstName = employee.Text("FirstName");
  const std::string title = TextOrEmpty(employee, "Title");
  const std::int64_t managerId = employee.Integer("ManagerID");
  const std::string email = TextOrEmpty(employee, "EmailName");
  const std::string phone = TextOrEmpty(employee, "WorkPhone");
  std::string extension = TextOrEmpty(employee, "Extension");
  employee.Finish();

  Statement manager = db.Prepare("SELECT * FROM Employees WHERE EmployeeID = :id", "GetManagerInfo");
  manager.Bind(":id", managerId);
  manager.Step();
  const std::string managerName = manager.Text("FirstName") + " " + manager.Text("LastName");
  manager.Finish();

  const std::string week = sunday ? " AND DateSubmitted = :sunday" : "";
  // The clients of every listed sheet in one query, in the order of each sheet's rows.
  std::map<std::int64_t, std::string> clients;
  Statement rows = db.Prepare(
      "SELECT d.TimesheetID, d.Client FROM [Timesheet Details] d JOIN Timesheets t "
      "ON t.TimesheetID = d.TimesheetID WHERE t.EmployeeID = :employee" +
          std::string(sunday ? " AND t.DateSubmitted = :sunday" : "") +
          " ORDER BY d.TimesheetID, d.DetailID",
      "TimesheetDetails");
  rows.Bind(":employee", employeeId);
  if (sunday) rows.Bind(":sunday", IsoDate(*sunday));
  while (rows.Step()) {
    const std::string client = TextOrEmpty(rows, "Client");
    std::string& cell = clients[rows.Integer("TimesheetID")];
    cell += client.size() > 40 ? HtmlEscape(client.substr(0, 40)) + "...<BR>" : HtmlEscape(client) + "<BR>";
  }

  Statement sheets = db.Prepare("SELECT * FROM Timesheets WHERE EmployeeID = :employee" + week +
                                    " ORDER BY DateSubmitted, TimesheetID",
                                "GetTimesheets");
  sheets.Bind(":employee", employeeId);
  if (sunday) sheets.Bind(":sunday", IsoDate(*sunday));
  if (!sheets.Step()) {
    EmitTitleBodyAndBanner(request, false);
    EmitLine(request, "<H2>No Timesheets for " + HtmlEscape(firstName) + " " + HtmlEscape(lastName) + "!</H2>");
    EmitPageFooter(request, user, false);
    return;
  }
  EmitTitleBodyAndBanner(request, true);
  EmitLine(request, "<H2><I>Modify Timesheet</I></H2>");
  EmitLine(request, "<I>Note</I>: You will not be able to edit a timesheet once it has been approved.<P>");
  EmitLine(request, "<HR WIDTH=60% ALIGN=center SIZE=7><P>");
  EmitLine(request, "<TABLE BORDER=0 COLSPEC=20>");
  if (!extension.empty()) extension = " x" + extension;
  EmitLine(request, "<TR><TD><B>First Name:</B></TD><TD>" + HtmlEscape(firstName) +
                        " </TD><TD><B>Title:</B></TD><TD>" + HtmlEscape(title) +
                        " </TD><TD><B>Email:</B></TD><TD><A HREF=\"mailto:" + HtmlEscape(email) +
                        "\">" + HtmlEscape(email) + "</TD></TR>");
  EmitLine(request, "<TR><TD><B>Last Name:</B></TD><TD>" + HtmlEscape(lastName) +
                        " </TD><TD><B>Manager:</B></TD><TD>" + HtmlEscape(managerName) +
                        " </TD><TD><B>WorkPhone:</B></TD><TD>" + HtmlEscape(PhoneText(phone)) +
                        HtmlEscape(extension) + "</TD></TR>");
  EmitLine(request, "</TABLE>");
  EmitLine(request, "<BR>");
  EmitLine(request, "<TABLE BORDER=5>");
  EmitLine(request, "<TR BGCOLOR=#000000><TH COLSPAN=8><B><FONT COLOR=#FFFFFF>Timesheets for " +
                        HtmlEscape(firstName) + " " + HtmlEscape(lastName) + "</FONT></B></TH></TR>");
  EmitLine(request, "<TR align=center BGCOLOR=#FFFFFF><TH><B>App.</B></TH><TH><B>Date</B></TH>"
                    "<TH><B>Clients</B></TH><TH><B>Sunday's<BR>Date</B></TH><TH><B>Total<BR>Hours"
                    "</B></TH><TH><B>Total<BR>Pay</B></TH><TH><B>Inter.</B></TH><TH><B>Date</B>"
                    "</TH></TR>");
  std::int64_t totalHours = 0, totalPay = 0, interfaced = 0, uninterfaced = 0;
  const std::string program = Program(request);
  do {
    const std::int64_t id = sheets.Integer("TimesheetID");
    const std::int64_t hours = sheets.Integer("TotalHours");
    const std::int64_t pay = sheets.Integer("TotalPay");
    const bool isApproved = sheets.Integer("Approved") != 0;
    const bool isInterfaced = !sheets.IsNull("Interfaced") && sheets.Integer("Interfaced") != 0;
    EmitLine(request, isApproved ? "<TR><TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>" +
                                       ListDate(sheets, "DateApproved") + "</TD>"
                                 : std::string("<TR><TD ALIGN=CENTER><IMG SRC=\"/zel/unchecked.gif\">"
                                               "</TD><TD>00/00/00</TD>"));
    EmitLine(request, "<TD>" + clients[id] + "</TD><TD ALIGN=CENTER><A HREF=" + program +
                          "/gettimesheet2/" + std::to_string(id) + "/" + user + ">" +
                          ListDate(sheets, "DateSubmitted") + "</A></TD><TD ALIGN=RIGHT>" +
                          PlainDecimal(hours) + "</TD><TD ALIGN=RIGHT>" + DollarAmount(pay) + "</TD>");
    EmitLine(request, isInterfaced ? "<TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>" +
                                         ListDate(sheets, "DateInterfaced") + "</TD></TR>"
                                   : std::string("<TD ALIGN=CENTER><IMG SRC=\"/zel/unchecked.gif\">"
                                                 "</TD><TD>00/00/00</TD></TR>"));
    totalHours += hours;
    totalPay += pay;
    (isInterfaced ? interfaced : uninterfaced) += pay;
  } while (sheets.Step());
  EmitLine(request, "<TR><TD COLSPAN=8></TD></TR>");
  const auto total = [&](const char* label, const std::string& value) {
    EmitLine(request, std::string("<TR><TD COLSPAN=8 ALIGN=RIGHT><FONT SIZE=+1>") + label +
                          "</FONT> " + value + "</TD></TR>");
  };
  total("Total Hours:", PlainDecimal(totalHours));
  total("Total Pay:", DollarAmount(totalPay));
  total("Total Interfaced:", DollarAmount(interfaced));
  total("Total UnInterfaced:", DollarAmount(uninterfaced));
  EmitLine(request, "</TABLE>");
  EmitPageFooter(request, user, false);
}

}  // namespace tallibox
