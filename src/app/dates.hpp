// Calendar dates without a time of day: week arithmetic, the host's local today, the short date
// text of the pages (month/day/two-digit year), and the one rule for two-digit years.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallibox {

struct CalendarDate {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31

  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// Days since 1970-01-01, and back; any proleptic Gregorian date.
std::int64_t DayNumber(const CalendarDate& date);
CalendarDate DateOfDayNumber(std::int64_t dayNumber);
CalendarDate AddDays(const CalendarDate& date, int days);
// 1 for Sunday to 7 for Saturday.
int Weekday(const CalendarDate& date);
// The Sunday that begins the date's week (the date itself on a Sunday).
CalendarDate SundayOfWeek(const CalendarDate& date);
// The host's local calendar date now.
CalendarDate LocalToday();

// The seven dates of a week, 0 = Sunday to 6 = Saturday: the week of a timesheet or an expense
// report, which its Sunday keys.
using WeekDates = std::array<CalendarDate, 7>;
WeekDates WeekOf(const CalendarDate& sunday);
// The days' names as the forms' fields and cells spell them, Sunday first.
inline constexpr const char* kDayAbbreviations[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// A typed date read as the pages' short date form: month/day/year with "/" or "-", one or two
// digits for month and day, two or four for the year (two by FullYear). A text that is not
// such a date, or a day the calendar does not have, fails with "Type mismatch" (13).
CalendarDate ToDate(std::string_view text);

// ISO text "YYYY-MM-DD", as the database stores dates, and back (failing like ToDate).
std::string IsoDate(const CalendarDate& date);
CalendarDate FromIsoDate(std::string_view text);

// "MM/DD/YY", the short date form of the pages.
std::string ShortDate(const CalendarDate& date);

// Two-digit years: a year written with two digits is the year ending in those digits that lies
// within 50 years before and 49 years after the current year (in 2026: 76 is 1976, 75 is 2075).
// The browser scripts of the forms apply the same rule (src/scripts/timesheets/fields.js), so
// that the server and the browser read a typed date alike, in this century and the next.
// Years of more than two digits stand as they are.
int FullYear(int year, int currentYear);

}  // namespace tallibox
