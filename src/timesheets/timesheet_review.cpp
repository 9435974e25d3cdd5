#include "timesheets/timesheet_review.hpp"

#include <map>
#include <vector>

#include "app/currency.hpp"
#include "db/database.hpp"
#include "app/employee_identity.hpp"
#include "auth/login.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "auth/sessions.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "platform/request_failure.hpp"
#include "timesheets/timesheet_form.hpp"
#include "timesheets/timesheet_lists.hpp"
#include "timesheets/timesheet_queries.hpp"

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
    // The stored client texts: the profile layout shows them when the profile itself is gone.
    row.clientName = TextOrEmpty(details, "Client");
    row.engagement = TextOrEmpty(details, "Engagement");
    if (!rateAccess) {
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
  level.StepToRow();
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
    employee.StepToRow();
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

  Statement week = request.db->Prepare(kTimesheetsOfWeek, "GetWeekEndDate");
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
  Statement sheet = request.db->Prepare(kTimesheetById, "GetWeekEndDate");
  sheet.Bind(":id", ToInt32(timesheetId));
  sheet.StepToRow();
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
  const std::optional<ListedEmployee> employee = ReadListedEmployee(request, employeeId);
  if (!employee) throw RequestFailure(kFailureNoCurrentRecord, "No current record (GetEmployeeInfo)");
  std::map<std::int64_t, std::string> clients = ClientCells(request, employeeId, sunday);

  Statement sheets =
      request.db->Prepare(sunday ? kTimesheetsOfEmployeeWeek : kTimesheetsOfEmployee, "GetTimesheets");
  sheets.Bind(":employee", employeeId);
  if (sunday) sheets.Bind(":sunday", IsoDate(*sunday));
  const std::string name = HtmlEscape(employee->firstName) + " " + HtmlEscape(employee->lastName);
  if (!sheets.Step()) {
    EmitTitleBodyAndBanner(request, false);
    EmitLine(request, "<H2>No Timesheets for " + name + "!</H2>");
    EmitPageFooter(request, user, false);
    return;
  }
  EmitTitleBodyAndBanner(request, true);
  EmitLine(request, "<H2><I>Modify Timesheet</I></H2>");
  EmitLine(request, "<I>Note</I>: You will not be able to edit a timesheet once it has been approved.<P>");
  EmitLine(request, "<HR WIDTH=60% ALIGN=center SIZE=7><P>");
  EmitLine(request, "<TABLE BORDER=0 COLSPEC=20>");
  EmitEmployeeLines(request, *employee, false);
  EmitLine(request, "</TABLE>");
  EmitLine(request, "<BR>");
  EmitLine(request, "<TABLE BORDER=5>");
  EmitLine(request, "<TR BGCOLOR=#000000><TH COLSPAN=8><B><FONT COLOR=#FFFFFF>Timesheets for " +
                        name + "</FONT></B></TH></TR>");
  EmitLine(request, kTimesheetListColumns);
  ListTotals totals;
  const std::string program = Program(request);
  do {
    const std::int64_t id = sheets.Integer("TimesheetID");
    const std::int64_t hours = sheets.Integer("TotalHours");
    const std::int64_t pay = sheets.Integer("TotalPay");
    EmitLine(request, sheets.Integer("Approved") != 0
                          ? "<TR><TD ALIGN=CENTER><IMG SRC=\"/zel/checked.gif\"></TD><TD>" +
                                ListDate(sheets, "DateApproved") + "</TD>"
                          : std::string("<TR><TD ALIGN=CENTER><IMG SRC=\"/zel/unchecked.gif\">"
                                        "</TD><TD>00/00/00</TD>"));
    EmitLine(request, "<TD>" + clients[id] + "</TD><TD ALIGN=CENTER><A HREF=" + program +
                          "/gettimesheet2/" + std::to_string(id) + "/" + user + ">" +
                          ListDate(sheets, "DateSubmitted") + "</A></TD><TD ALIGN=RIGHT>" +
                          PlainDecimal(hours) + "</TD><TD ALIGN=RIGHT>" + DollarAmount(pay) + "</TD>");
    EmitInterfacedCells(request, sheets);
    totals.Add(hours, pay, IsInterfaced(sheets));
  } while (sheets.Step());
  EmitListTotals(request, totals, 8);
  EmitLine(request, "</TABLE>");
  EmitPageFooter(request, user, false);
}

}  // namespace tallibox
