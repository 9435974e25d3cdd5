/*
 * Writes the HTML page of the weekly expense report form: the form's script, then the General,
 * Amounts Due, Personal Auto Usage, Advances and Justification sections, each ending in a
 * navigation bar, and a submit button when the report may still be sent. The form element opens in
 * the General section and closes at the end of WriteExpenseForm, so the sections must be written
 * in this order. Stored values become the fields' initial values, while every total field is
 * written as 0. Hidden fields hold the lists the script fills before sending. Mileage is shown as
 * miles, derived back from the stored amount and the gas price.
 */
#include "expenses/expense_form.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "app/currency.hpp"
#include "db/database.hpp"
#include "app/employee_identity.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "app/settings.hpp"
#include "cgi/conversions.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "records/record_pages.hpp"
#include "expenses/expense_kind.hpp"
#include "expenses/expense_scripts.hpp"

namespace tallibox {
namespace {

// The Personal Auto Usage rows' field prefixes (Wednesday's as the script spells it) and labels.
constexpr Html kDayWords[] = {"Sunday", "Monday", "Tuesday", "Wendsday",
                                     "Thursday", "Friday", "Saturday"};
// Shown in each Personal Auto Usage row's Day column, while kDayWords only builds field names.
constexpr Html kDayLabels[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

// One Amounts Due row. kCategories keeps ExpenseCategoryID order, so entry category - 1 belongs to
// that category.
struct Category {
  Html label;  // the row's label
  Html total;  // the row total's field
};
constexpr Category kCategories[kExpenseCategories] = {
    {"Plane/Train", "Total_Plane"},   {"Taxi/Bus", "Total_Taxi"},
    {"Tolls/Parking", "Total_Tolls"}, {"Car Rental/Gas", "Total_Rental"},
    {"Hotel/Motel", "Total_Hotel"},   {"Breakfast", "Total_Break"},
    {"Lunch", "Total_Lunch"},         {"Dinner", "Total_Dinner"},
    {"Entertainment", "Total_Ent"},   {"Auto-Mileage", "Total_Auto"},
    {"Phone/Fax", "Total_Phone"},     {"Miscellaneous", "Total_Misc"},
};

// Advance labels, also the suffixes of the Adv_ fields, in the order of ExpenseForm::advances.
constexpr Html kAdvances[] = {"Plane", "Hotel", "Other"};

// Wraps the text as Attribute renders it in double quotes, for free text such as names, cities and
// destinations that may hold spaces.
Html Quoted(std::string_view text) { return "\"" + Attribute(text) + "\""; }

// A double as plain decimal text rounded to 15 significant digits, without an exponent:
// 100 → "100", 1 / 0.28 → "3.57142857142857".
std::string PlainDouble(double value) {
  // Zero, infinities and NaN all print as 0.
  if (value == 0 || !std::isfinite(value)) return "0";
  char buffer[64];
  // Scientific form with 14 decimals holds 15 significant digits: 1.00000000000000e+02 for 100,
  // 3.57142857142857e+00 for 1 / 0.28.
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  // A failed conversion leaves the view empty, which finds no e and yields 0.
  std::string_view text(buffer, error == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const std::size_t e = text.find('e');
  if (e == std::string_view::npos || e < 2) return "0";
  // The leading digit joined to the decimals without the point; trailing zeros are then cut, so
  // 100 keeps just 1 with exponent 2.
  std::string digits = std::string(text.substr(0, 1)) + std::string(text.substr(2, e - 2));
  int exponent = 0;
  std::string_view power = text.substr(e + 1);
  // from_chars takes no leading +, so it is removed from exponents such as +02.
  if (!power.empty() && power.front() == '+') power.remove_prefix(1);
  std::from_chars(power.data(), power.data() + power.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string plain;
  const int whole = exponent + 1;  // digits before the point
  // The point goes whole digits in. For 0.05 the exponent is -2 and whole is -1, giving 0.05. For
  // 100 whole is 3, so 1 is padded with two zeros. For 3.57… the point follows the first digit.
  if (whole <= 0) {
    plain = "0." + std::string(static_cast<std::size_t>(-whole), '0') + digits;
  } else if (static_cast<std::size_t>(whole) >= digits.size()) {
    plain = digits + std::string(static_cast<std::size_t>(whole) - digits.size(), '0');
  } else {
    plain = digits.substr(0, static_cast<std::size_t>(whole)) + "." +
            digits.substr(static_cast<std::size_t>(whole));
  }
  return negative ? "-" + plain : plain;
}

// The miles of a day: its mileage amount divided by the gas price. A gas price of 0 has no
// miles to show: 0. The form's script stores whole miles times the price cut to cents: when the
// nearest whole number of miles gives the amount back that way, those are the miles typed (66
// miles at 0.655 are 43.23, and 43.23 / 0.655 is 65.99).
std::string Miles(std::int64_t amount, std::int64_t gasPrice) {
  // Keeps the division below from dividing by zero; the field then shows 0 miles.
  if (gasPrice == 0) return "0";
  const double miles = static_cast<double>(amount) / static_cast<double>(gasPrice);
  const double whole = std::round(miles);
  // With ten-thousandths as the unit a cent is 100. For 66 miles at 6550 (0.655) the product is
  // 432300, already whole cents and equal to the stored 432300 for 43.23, so 66 is shown.
  constexpr std::int64_t kCent = kCurrencyUnit / 100;
  std::int64_t product = 0;
  // The bounds keep the cast in range, and __builtin_mul_overflow rejects a product too large for
  // int64; under half a mile rounds to 0 and falls through to the decimal form.
  if (whole >= 1 && whole < 1e12 &&
      !__builtin_mul_overflow(static_cast<std::int64_t>(whole), gasPrice, &product) &&
      product / kCent * kCent == amount) {
    return std::to_string(static_cast<std::int64_t>(whole));
  }
  // Otherwise the quotient itself, to 15 significant digits, such as 3.57142857142857 for 1.00 at
  // 0.28.
  return PlainDouble(miles);
}

// Jump links to each section's anchor; the Submission link is appended only when withSubmission is
// set.
Html LinkBar(bool withSubmission) {
  return "[ <A HREF=\"#general\">General</A> | <A HREF=\"#amounts\">Amounts Due</A> | "
         "<A HREF=\"#auto\">Auto</A> | <A HREF=\"#advances\">Advances</A> | "
         "<A HREF=\"#justification\">Justification</A>" +
         (withSubmission ? Html(" | <A HREF=\"#submit\">Submission</A>") : Html()) + " ]<P>";
}

// The end of the Personal Auto Usage, Advances and Justification sections.
void SectionEnd(Request& request, const Html& bar) {
  // Closes the row, inner table and cell that SectionHead opened, then puts the link bar in a
  // heading row and closes the outer table.
  EmitLine(request, "</TR>");
  EmitLine(request, "</TABLE></CENTER></TD></TR><TH><BR>");
  EmitLine(request, "<P>" + bar);
  EmitLine(request, "</TH></TABLE>");
}

// The anchor, the heading and the opening of the section's inner table.
void SectionHead(Request& request, const Html& anchor, const Html& title,
                 const Html& tableAttributes) {
  // The anchor name must match a link in LinkBar for the bar to reach this section.
  EmitLine(request, "<P><A NAME=\"" + anchor + "\"><TABLE BORDER=0>");
  EmitLine(request, "<TH><FONT SIZE=+1>" + title + "</FONT><P></TH>");
  EmitLine(request, "<TR><TD><CENTER><TABLE " + tableAttributes + ">");
}

constexpr Html kRule = "<HR WIDTH=60% ALIGN=center SIZE=7>";

// Opens the page body, writes the introduction (Create text or review text), starts the form and
// writes the General Information fields; the form stays open for the later sections.
void WriteGeneral(Request& request, const ExpenseForm& form, bool submittable,
                  const Html& bar) {
  const Html organisation = Text(request.settings.OrganisationName);
  EmitLine(request,
           "<BODY BACKGROUND=\"/zel/back.gif\" bgcolor=\"#5F9EA0\" text=\"#000000\" "
           "link=\"#00FFFF\" vlink=\"#BBDDFF\" alink=\"#000000\" onLoad=initialize_form()>");
  EmitLine(request, "<A NAME=\"top\">");
  EmitLine(request, "<CENTER>");
  EmitLine(request, "<IMG WIDTH=462 HEIGHT=112 SRC=\"/zel/" + TitleImage + "\"><P>");
  if (form.mode == FormMode::Create) {
    EmitLine(request, "<H2><I>Create Expense Report</I></H2>");
    EmitLine(request, organisation + " has compiled 6 steps to fill out your weekly travel expenses.<BR>");
    EmitLine(request, "When you have entered your data please hit the submit button at the bottom of this page.<BR>");
  } else {
    EmitLine(request, "<H2><I>Review Expense Report</I></H2>");
    EmitLine(request, organisation + " has compiled 6 sections to show your weekly travel expenses.<BR>");
  }
  EmitLine(request, "You can use the highlighted navigation links to jump from one section to another.<BR>");
  EmitLine(request, "<P>");
  EmitLine(request, kRule + "<P>");
  EmitLine(request, "<A NAME=\"general\"><TABLE BORDER=0>");
  EmitLine(request, "<TH><FONT SIZE=+1>General Information</FONT><P></TH>");
  // Opens the form, so everything from here to the </FORM> in WriteExpenseForm belongs to it.
  EmitRecordFormStart(request, kExpenseReports, submittable, form.mode, form.userId,
                      form.expenseReportId);
  // The hidden fields the script fills with the report before it is sent.
  auto hidden = [&](const Html& name, const Html& value) {
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=" + name + " VALUE=\"" + value + "\">");
  };
  // An empty GRID_VALUES_n and GRID_CELLS_n for each of the twelve categories, plus GRID_DEST.
  // Then three ADJ_VALUE fields and GRID_COUNTER at 0, GasPrice2 at 0.28, and empty City and
  // justification lists: 35 hidden fields with MSIE.
  for (int category = 1; category <= kExpenseCategories; ++category) {
    hidden("GRID_VALUES_" + Number(category), "");
    hidden("GRID_CELLS_" + Number(category), "");
  }
  hidden("GRID_DEST", "");
  for (const Html& name : {Html("ADJ_VALUE1"), Html("ADJ_VALUE2"), Html("ADJ_VALUE3"), Html("GRID_COUNTER")}) {
    hidden(name, "0");
  }
  hidden("GasPrice2", "0.28");
  for (const Html& name : {Html("City"), Html("MiscDate"), Html("MiscRea"), Html("MiscAmt")}) hidden(name, "");
  EmitLine(request, "<INPUT TYPE=HIDDEN NAME=MSIE VALUE=0>");
  EmitLine(request, "<TR><TD><CENTER><TABLE BORDER=0 COLSPEC=\"L20 L20\">");
  EmitLine(request, "<TR><TD ALIGN=RIGHT>Employee :</TD><TD><B>" +
                        Text(IdentityName(form.employeeIdentity)) + "</B></TD></TR>");
  // The identity travels hidden; the visible row above shows only its name.
  EmitLine(request, "<INPUT NAME=EmployeeID TYPE=HIDDEN VALUE=" + Quoted(form.employeeIdentity) + ">");
  EmitLine(request, "<TR><TD align=right>Purpose of Trip :</TD><TD><INPUT NAME=\"purpose\" "
                    "TYPE=\"TEXT\" size=50 MAXLENGTH=254 VALUE=" + Quoted(form.purpose) +
                        "></TD></TR>");
  EmitLine(request, "<TR><TD align=right>Customer/Report Name :</TD><TD><INPUT NAME=\"customer\" "
                    "TYPE=\"TEXT\" size=50 MAXLENGTH=254 VALUE=" + Quoted(form.reportName) +
                        "></TD></TR>");
  EmitLine(request, "<TR><TD align=right>Sunday's Date (MM/DD/YY) :</TD><TD><INPUT TYPE=TEXT "
                    "NAME=Sunday_Date size=9 VALUE=" + Unquoted(ShortDate(form.dates[0])) +
                        " onBlur=checkDate(this)></TD></TR>");
  EmitLine(request, "</TABLE></CENTER></TD></TR><TH><BR>");
  EmitLine(request, bar);
  EmitLine(request, "</TH></TABLE>");
  EmitLine(request, kRule);
}

// Amounts Due grid: a header of day abbreviations, a date row and a city row. Then come one row
// per category with seven day inputs and a total, and the grand total, adjustments and balance
// rows.
void WriteAmounts(Request& request, const ExpenseForm& form, const Html& bar) {
  SectionHead(request, "amounts", "Amounts Due", "BORDER=1");
  EmitLine(request, "<TR><TD></TD>");
  for (const char* day : kDayAbbreviations) EmitLine(request, "<TD ALIGN=CENTER>" + Text(day) + "</TD>");
  EmitLine(request, "<td></td>");
  EmitLine(request, "<td></td>");
  EmitLine(request, "</TR>");

  EmitLine(request, "<TR>");
  EmitLine(request, "<TD ALIGN=right>Date</TD>");
  for (int day = 0; day < 7; ++day) {
    EmitLine(request, "<TD><INPUT TYPE=TEXT NAME=" + Unquoted(kDayAbbreviations[day]) +
                          "_date VALUE=" + Unquoted(ShortDate(form.dates[day])) +
                          " SIZE=6 onChange=add_days(this.form)></TD>");
  }
  EmitLine(request, "<td></td>");
  EmitLine(request, "<td></td>");
  EmitLine(request, "</TR>");

  EmitLine(request, "<TR>");
  EmitLine(request, "<td align=right>City</td>");
  for (int day = 0; day < 7; ++day) {
    EmitLine(request, "<TD><INPUT TYPE=TEXT NAME=" + Unquoted(kDayAbbreviations[day]) +
                          "_city SIZE=6 Value=" + Quoted(form.cities[day]) +
                          " onChange=computeField3(this)></TD>");
  }
  EmitLine(request, "<td></td>");
  EmitLine(request, "<td align=center>Total</td>");
  EmitLine(request, "</TR>");

  // Inputs are named abbreviation_category_day, the pattern of stored cell names such as Wed_10_4.
  // The Auto-Mileage row calls computeForm2 on the whole form, other rows computeField on the
  // changed cell.
  for (int category = 1; category <= kExpenseCategories; ++category) {
    const bool mileage = category == kAutoMileage;
    EmitLine(request, "<TR>");
    const Html handler = mileage ? Html("onChange=computeForm2(form)") : Html("onChange=computeField(this)");
    EmitLine(request, "<td align=right>" + kCategories[category - 1].label + "</td>");
    for (int day = 1; day <= 7; ++day) {
      EmitLine(request, "<td><INPUT TYPE=TEXT NAME=" + Unquoted(kDayAbbreviations[day - 1]) + "_" +
                            Number(category) + "_" + Number(day) + " SIZE=6 Value=" +
                            Decimal(form.cells[ExpenseCellIndex(category, day)].amount) + " " +
                            handler + ">" + (day == 1 ? Html("</TD>") : Html("</td>")));
    }
    EmitLine(request, "<td></td>");
    // Row totals are written as 0, not summed from the stored cells.
    EmitLine(request, "<TD><INPUT TYPE=TEXT NAME=" + kCategories[category - 1].total +
                          " SIZE=7 Value=0 " + handler + "></TD>");
    EmitLine(request, "</TR>");
  }
  for (int i = 0; i < 3; ++i) EmitLine(request, "<TR></TR>");

  EmitLine(request, "<TR>");
  EmitLine(request, "<td align=right><FONT SIZE=+1>TOTAL</FONT></td>");
  for (int day = 0; day < 7; ++day) {
    EmitLine(request, "<td><INPUT TYPE=TEXT NAME=" + Unquoted(kDayAbbreviations[day]) +
                          "_Total SIZE=6 Value=0 onChange=computeForm2(form)>" +
                          (day == 0 ? Html("</TD>") : Html("</td>")));
  }
  EmitLine(request, "<td></td>");
  EmitLine(request, "<TD><INPUT TYPE=TEXT NAME=Total_Total SIZE=7 Value=0 ></TD>");
  EmitLine(request, "</TR>");
  EmitLine(request, "<TR><TD align=right COLSPAN=8><FONT SIZE=+1>ADJUSTMENTS</FONT></TD><TD></TD>"
                    "<TD><INPUT TYPE=TEXT NAME=adjustments SIZE=7 onChange=computeField2(this)></TD></TR>");
  EmitLine(request, "<TR><TD align=right COLSPAN=8><FONT SIZE=+1>BALANCE DUE</FONT></TD><TD></TD>"
                    "<TD><INPUT TYPE=TEXT NAME=TOTAL SIZE=7 onChange=computeField2(this)></TD></TR>");
  EmitLine(request, "</TABLE></TD></TR>");
  EmitLine(request, "<TH><BR>");
  EmitLine(request, "<P>" + bar);
  EmitLine(request, "</TH></TABLE>");
  EmitLine(request, kRule);
}

// Personal Auto Usage: per day the date, day name, destination, miles and an expense field, read
// from that day's Auto-Mileage cell, then the totals.
void WriteAuto(Request& request, const ExpenseForm& form, const Html& bar) {
  SectionHead(request, "auto", "Personal Auto Usage", "BORDER=1 COLSPEC=\"L30 L30\"");
  EmitLine(request, "<TR>");
  EmitLine(request, "<td></td>");
  EmitLine(request, "<TD align=center>Personal Auto<br>Usage</TD>");
  EmitLine(request, "<TD align=center></TD><td></td><td></td>");
  EmitLine(request, "<TD align=center>$<INPUT TYPE=TEXT NAME=GasPrice Value=" +
                        Decimal(form.gasPrice) +
                        " SIZE=6 onChange=computeRate(this)><BR>per mile</TD>");
  EmitLine(request, "</TR>");
  EmitLine(request, "<TD align=center>Date</TD><TD align= center>Day</TD>");
  EmitLine(request, "<TD align=center>Destination</TD>");
  EmitLine(request, "<TD align=center>Miles</TD><TD></TD>");
  EmitLine(request, "<TD align=center>Expense</TD>");
  for (int day = 1; day <= 7; ++day) {
    const Html& word = kDayWords[day - 1];
    const ExpenseCell& mileage = form.cells[ExpenseCellIndex(kAutoMileage, day)];
    EmitLine(request, "<TR>");
    EmitLine(request, "<TD align=center><INPUT TYPE=TEXT NAME=" + word + "_date SIZE=8 Value=" +
                          Unquoted(ShortDate(form.dates[day - 1])) +
                          (day == 2 ? Html("></TD>") : Html(" onChange=add_days(this.form)></TD>")));
    EmitLine(request, "<TD align=center>" + kDayLabels[day - 1] + "</TD>");
    EmitLine(request, "<TD><INPUT TYPE=TEXT NAME=" + word + "_dest SIZE=30 Value=" +
                          Quoted(mileage.destination) + "></TD>");
    // Miles come back from the stored mileage amount through Miles; the expense field starts at 0.
    EmitLine(request, "<TD><INPUT TYPE=TEXT NAME=" + word + "_miles SIZE=6 Value=" +
                          Unquoted(Miles(mileage.amount, form.gasPrice)) + " onChange=computeField2(this)></TD>");
    EmitLine(request, "<TD></TD>");
    EmitLine(request, "<TD><INPUT TYPE=TEXT NAME=" + word +
                          "_expense SIZE=9 Value=0 onChange=computeField(this)></TD>");
    EmitLine(request, "</TR>");
  }
  EmitLine(request, "<tr></tr><tr></tr><tr></tr>");
  EmitLine(request, "<TR>");
  EmitLine(request, "<TD COLSPAN=3 ALIGN=RIGHT><FONT SIZE=+1>TOTAL</FONT></TD>");
  EmitLine(request, "<TD><INPUT TYPE=TEXT NAME=Total_miles SIZE=6 value=0 onChange=computeField2(this)></TD>");
  EmitLine(request, "<TD></TD>");
  EmitLine(request, "<TD><INPUT TYPE=TEXT NAME=Total_expense SIZE=9 value=0 onChange=computeField(this)></TD>");
  SectionEnd(request, bar);
  EmitLine(request, kRule);
}

// Three inputs, Adv_Plane, Adv_Hotel and Adv_Other, with the stored amounts, and a total written
// as 0.
void WriteAdvances(Request& request, const ExpenseForm& form, const Html& bar) {
  SectionHead(request, "advances", "Advances/Prepaid Expenses", "BORDER=1");
  EmitLine(request, "<TR><TD>Advances/Prepaid Expenses</TD></TR>");
  for (int n = 0; n < 3; ++n) {
    EmitLine(request, "<TR>");
    EmitLine(request, "<TD>" + kAdvances[n] + "</TD>");
    EmitLine(request, "<TD><INPUT TYPE=TEXT NAME=Adv_" + kAdvances[n] +
                          " SIZE=9 VALUE=" + Decimal(form.advances[n]) +
                          " onChange=computeField(this)></TD>");
    EmitLine(request, "</TR>");
  }
  EmitLine(request, "<TR><TD COLSPAN=3></TD></TR>");
  EmitLine(request, "<TR>");
  EmitLine(request, "<TD ALIGN=RIGHT><FONT SIZE=+1>TOTAL</FONT></TD>");
  EmitLine(request, "<TD><INPUT TYPE=TEXT NAME=Adv_Total SIZE=9 VALUE=0 onChange=computeField(this)></TD>");
  SectionEnd(request, bar);
  EmitLine(request, kRule);
}

// Three lines from the stored date, reason and amount, Misc_Date1 to Misc_Amt3, then a total at 0;
// no rule follows here, WriteExpenseForm adds one only before the submit part.
void WriteJustification(Request& request, const ExpenseForm& form, const Html& bar) {
  SectionHead(request, "justification", "Justification", "BORDER=1");
  EmitLine(request, "<TR>");
  EmitLine(request, "<TD ALIGN=CENTER>Date</TD>");
  EmitLine(request, "<TD>Business Purpose/Justification Of<BR>Miscellaneous Expenses</TD>");
  EmitLine(request, "<TD ALIGN=CENTER>Amount</TD>");
  EmitLine(request, "</TR>");
  for (int k = 1; k <= 3; ++k) {
    const JustificationLine& line = form.justifications[k - 1];
    const Html n = Number(k);
    EmitLine(request, "<TR>");
    EmitLine(request, "<TD><INPUT TYPE=TEXT NAME=Misc_Date" + n + " SIZE=8 Value=" +
                          Quoted(line.date) + " onChange=valid_date_form(this,form)></TD>");
    EmitLine(request, "<TD><INPUT TYPE=TEXT NAME=Misc_Rea" + n + " SIZE=50 Value=" +
                          Quoted(line.reason) + " onChange=computeField3(this)></TD>");
    EmitLine(request, "<TD><INPUT TYPE=TEXT NAME=Misc_Amt" + n + " SIZE=7 Value=" +
                          Decimal(line.amount) + " onChange=computeForm2(form)></TD>");
    EmitLine(request, "</TR>");
  }
  EmitLine(request, "<TR><TD COLSPAN=3></TD></TR>");
  EmitLine(request, "<TR>");
  EmitLine(request, "<TD COLSPAN=2 ALIGN=RIGHT><FONT SIZE=+1>TOTAL</FONT></TD>");
  EmitLine(request, "<TD><INPUT TYPE=TEXT NAME=Misc_Total SIZE=7 VALUE=0 onChange=computeForm2(form)></TD>");
  SectionEnd(request, bar);
}

}  // namespace

// A new report for the current week: the id names the employee and also becomes the form's user,
// and the dates start at this week's Sunday. Every amount stays 0 and the gas price
// kDefaultGasPrice.
void ShowExpenseForm(Request& request, const std::string& employeeId) {
  ExpenseForm form;
  // ToInt32 turns the decimal text into the id RequireFormEmployee looks up.
  form.employeeIdentity = RequireFormEmployee(request, ToInt32(employeeId)).identity;
  form.userId = employeeId;
  form.dates = WeekOf(SundayOfWeek(LocalToday()));
  form.mode = FormMode::Create;
  WriteExpenseForm(request, form);
}

void WriteExpenseForm(Request& request, const ExpenseForm& form) {
  // The only database read: whether the stored report is approved, which together with the mode
  // decides if a submit button appears.
  const bool approved = IsRecordApproved(request, kExpenseReports, form.expenseReportId);
  const bool submittable = MaySubmitForm(form.mode, approved);
  // The Submission link depends on approval and mode directly, not on submittable.
  const Html bar = LinkBar(!approved && form.mode != FormMode::ReadOnly);

  // Written first, ahead of the BODY that WriteGeneral opens.
  WriteExpenseFormScript(request, form.mode);
  WriteGeneral(request, form, submittable, bar);
  WriteAmounts(request, form, bar);
  WriteAuto(request, form, bar);
  WriteAdvances(request, form, bar);
  WriteJustification(request, form, bar);
  // A TYPE=BUTTON input sends nothing by itself, so clicking calls runSubmit with the form; the
  // label reads Submit for a new report, Re-Submit otherwise.
  if (submittable) {
    EmitLine(request, kRule);
    EmitLine(request, "<P><A NAME=\"submit\">");
    EmitLine(request, "<FONT SIZE=+1><B>Submission of Expense Report</B></FONT><P>");
    EmitLine(request, "<P>");
    EmitLine(request, "<INPUT TYPE=BUTTON NAME=SUBMIT VALUE=\"" +
                          (form.mode == FormMode::Create ? Html("Submit") : Html("Re-Submit")) +
                          " Expense Report\" onClick=\"runSubmit(this.form)\">");
  }
  // Closes the form that EmitRecordFormStart opened in WriteGeneral.
  EmitLine(request, "</FORM>");
  EmitPageFooter(request, form.userId, false);
}

}  // namespace tallibox
