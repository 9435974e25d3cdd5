/*
 * Runs the interface pages for a record kind and the employee columns of its export lines.
 * ShowInterfacePage first completes exports left by an earlier crash, then counts the waiting
 * lines and totals their amounts before asking for "YES". The POST goes to InterfaceRecords, which
 * hands the kind's line builder, fed with the layout's columns, to ExportAndMark and then links
 * the named file. EmployeeColumns is prepared once for each file: Read before each line, Append
 * for each column, and Finish at the end.
 */
#include "records/record_export.hpp"

#include <vector>

#include "app/currency.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/cgi_request.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "records/export_file.hpp"
#include "records/record_pages.hpp"
#include "records/record_queries.hpp"

namespace tallibox {
namespace {

// The page that tells how many records wait and what they total, and asks for "YES".
void EmitInterfacePage(Request& request, const RecordKind& kind, const std::string& userId,
                       std::int64_t waiting, CurrencySum total) {
  const Html title = "Interface " + Text(kind.names.plural);
  const Html singular = Text(kind.names.lower);
  const Html plural = Text(kind.names.lowerPlural);
  EmitStandardHead(request, title, TitleForm::Closed, true);
  if (waiting == 0) {
    EmitLine(request, "<H2>There are NO approved " + plural + "!</H2>");
  } else {
    EmitLine(request, "<H2><I>" + title + "</I></H2>");
    if (waiting == 1) {
      EmitLine(request, "<B>There is <FONT SIZE=+1><I>1</I></FONT> approved " + singular +
                            " for <FONT SIZE=+1><I>" + Dollars(total) + "</I></FONT>.<BR>");
      EmitLine(request, "Are you sure you want to interface this " + singular + "?</B><P>");
    } else {
      EmitLine(request, "<B>There are <FONT SIZE=+1><I>" + Number(waiting) +
                            "</I></FONT> approved " + plural + " totalling <FONT SIZE=+1><I>" +
                            Dollars(total) + "</I></FONT>.<BR>");
      EmitLine(request, "Are you sure you want to interface these " +
                            Text(kind.exports.confirmPlural) + "?</B><P>");
    }
    EmitLine(request, "<FORM METHOD=POST NAME=input_form ACTION=\"" +
                          ProgramUrl(request, std::string("/") + kind.pages.interface.selector) + "\">");
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + Unquoted(userId) + ">");
    EmitLine(request, "<INPUT TYPE=SUBMIT VALUE=\"YES\">");
    EmitLine(request, "</FORM>");
  }
  EmitPageFooter(request, userId, false);
}

}  // namespace

void ShowInterfacePage(Request& request, const RecordKind& kind, const std::string& userId) {
  // This runs first, so that a file committed but not yet named by an earlier export is finished
  // before the waiting records are counted.
  FinishPendingExports(*request.db, request.settings.HtmlDirectory);
  // The rows of one line are consecutive; their amounts add up to the total.
  Statement waiting = request.db->OpenStoredQuery(kind.exports.waitingQuery);
  CurrencySum total;
  std::int64_t lines = 0;
  std::int64_t previous = 0;
  // A line is counted at each change of the group value. Groups 7, 7, 9 give two lines, while all
  // three amounts are summed into the total.
  while (waiting.Step()) {
    total += CurrencySum::FromReal(waiting.Real(kind.exports.waitingAmount));
    const std::int64_t group = waiting.Integer(kind.exports.waitingGroup);
    if (group != previous) ++lines;
    previous = group;
  }
  EmitInterfacePage(request, kind, userId, lines, total);
}

void InterfaceRecords(Request& request, const RecordKind& kind) {
  const std::string userId = FormValue(request.cgi, "UserID");
  Database& db = *request.db;
  // The lambda runs inside ExportAndMark's transaction, so the layout's columns and the lines are
  // read together with the records that will be marked.
  const std::string name = ExportAndMark(db, request.settings.HtmlDirectory, [&] {
    return kind.exports.lines(db, ExportColumns(db, kind.exports.layoutTable));
  }, kind.exports.markQuery);
  if (name.empty()) {
    // Exported meanwhile, or never approved: no empty file, and the page says so.
    EmitInterfacePage(request, kind, userId, 0, 0);
    return;
  }

  EmitStandardHead(request, "Interface " + Text(kind.names.plural), TitleForm::Closed, true);
  EmitLine(request, "<H2>" + Text(kind.exports.done) + " interfaced successfully!</H2>");
  EmitLine(request, "<H3>You can download the " + Text(kind.names.lower) + " export file at:</H3>");
  // The link points under /zel/, while its shown text is the folder path followed by the file
  // name.
  EmitLine(request, "<B><A HREF=\"/zel/" + Attribute(name) + "\">" +
                        Text(request.settings.HtmlDirectory + name) + "</A></B>");
  EmitPageFooter(request, userId, false);
}

EmployeeColumns::EmployeeColumns(Database& db)
    : employee_(db.Prepare(kEmployeeById, "GetEmployeeInfo")) {}

void EmployeeColumns::Read(std::int64_t employeeId) {
  // Bound anew for each line, on the one statement prepared in the constructor.
  employee_.Bind(":id", employeeId);
  employee_.StepToRow();
}

bool EmployeeColumns::Append(std::string& line, int column, const CalendarDate& sunday) const {
  // Any column outside 2 to 11 returns false, with nothing appended.
  switch (column) {
    case 2: AppendExportText(line, employee_.Text("Corporation")); return true;
    case 3: AppendExportText(line, employee_.Text("Department")); return true;
    case 4: AppendExportText(line, employee_.Text("CostCenter")); return true;
    // Misc1 to Misc5 are read through TextOrEmpty, unlike the other text fields, which use Text.
    case 5: AppendExportText(line, TextOrEmpty(employee_, "Misc1")); return true;
    case 6: AppendExportText(line, TextOrEmpty(employee_, "Misc2")); return true;
    case 7: AppendExportText(line, TextOrEmpty(employee_, "Misc3")); return true;
    case 8: AppendExportText(line, TextOrEmpty(employee_, "Misc4")); return true;
    case 9: AppendExportText(line, TextOrEmpty(employee_, "Misc5")); return true;
    case 10: {
      const std::string date = ShortDate(sunday);  // "mm/dd/yy" → "mmddyy"
      // substr takes characters 0–1, 3–4 and 6–7, which skips both slashes. The date goes through
      // AppendExportValue because dates never pass through AppendExportText.
      AppendExportValue(line, date.substr(0, 2) + date.substr(3, 2) + date.substr(6, 2));
      return true;
    }
    case 11: AppendExportText(line, employee_.Text("EmployeeNumber")); return true;
    default: return false;
  }
}

// Ends the employee statement once the whole file is written.
void EmployeeColumns::Finish() { employee_.Finish(); }

}  // namespace tallibox
