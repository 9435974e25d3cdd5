/*
 * Converts calendar dates to and from a day count since 1970-01-01, and builds week arithmetic,
 * parsing and formatting on that count. Typed short dates and stored ISO dates both split through
 * DateParts. They are accepted only if IsRealDate finds that the date survives a round trip
 * through the day count; failures throw the Type mismatch RequestFailure.
 */
#include "app/dates.hpp"

#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/request_failure.hpp"

namespace tallibox {

// The civil-calendar conversions of Howard Hinnant's "chrono-compatible low-level date
// algorithms", for dates on either side of the epoch.
std::int64_t DayNumber(const CalendarDate& date) {
  // Years are counted from March so the leap day falls last, and 400-year eras of 146097 days
  // repeat exactly. For 1970-01-01: y = 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra
  // 135080, and 4 × 146097 + 135080 − 719468 = 0.
  const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

CalendarDate DateOfDayNumber(std::int64_t dayNumber) {
  const std::int64_t z = dayNumber + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  CalendarDate date;
  date.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

CalendarDate AddDays(const CalendarDate& date, int days) {
  return DateOfDayNumber(DayNumber(date) + days);
}

int Weekday(const CalendarDate& date) {
  const std::int64_t n = DayNumber(date);  // day 0 was a Thursday
  // The double modulo keeps days before the epoch in 0 to 6. Day 0 gives (4 % 7) + 1 = 5,
  // Thursday, and day −1 gives ((3 % 7) + 7) % 7 + 1 = 4, Wednesday.
  return static_cast<int>(((n + 4) % 7 + 7) % 7) + 1;
}

CalendarDate SundayOfWeek(const CalendarDate& date) { return AddDays(date, 1 - Weekday(date)); }

WeekDates WeekOf(const CalendarDate& sunday) {
  WeekDates dates;
  for (int day = 0; day < 7; ++day) dates[day] = AddDays(sunday, day);
  return dates;
}

CalendarDate LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

namespace {

[[noreturn]] void NotADate() { throw RequestFailure(kFailureTypeMismatch, "Type mismatch"); }

bool IsRealDate(const CalendarDate& date) {
  // The round trip rejects days a month lacks: 2023-02-30 becomes a day number that converts back
  // to 2023-03-02, which differs.
  return date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 31 &&
         DateOfDayNumber(DayNumber(date)) == date;
}

// Numbers separated by one of `separators`, each of 1 to `maxDigits` digits.
std::vector<int> DateParts(std::string_view text, std::string_view separators) {
  std::vector<int> parts;
  std::size_t digits = 0;
  int value = 0;
  char separator = '\0';
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (++digits > 4) NotADate();
      value = value * 10 + (c - '0');
    } else if (separators.find(c) != std::string_view::npos && digits > 0 &&
               (separator == '\0' || separator == c)) {
      separator = c;
      parts.push_back(value);
      value = 0;
      digits = 0;
    } else {
      NotADate();
    }
  }
  // A trailing separator or empty text ends with no digits and fails.
  if (digits == 0) NotADate();
  parts.push_back(value);
  return parts;
}

}  // namespace

CalendarDate ToDate(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Counts the characters after the last separator; with no separator at all, the parts count
  // check below rejects the text.
  const std::size_t yearDigits = text.size() - text.find_last_of("/-") - 1;
  const std::vector<int> parts = DateParts(text, "/-");
  if (parts.size() != 3 || (yearDigits != 2 && yearDigits != 4) || parts[0] > 99 ||
      parts[1] > 99) {
    NotADate();
  }
  // The parts are month, day and year. With current year 2026, "2/29/24" reads as 2024-02-29 and
  // passes, while "2/29/23" fails in IsRealDate.
  const CalendarDate date{yearDigits == 2 ? FullYear(parts[2], LocalToday().year) : parts[2],
                          parts[0], parts[1]};
  if (!IsRealDate(date)) NotADate();
  return date;
}

std::string IsoDate(const CalendarDate& date) {
  // The stored form has four digits for the year: a later date would come back as another.
  if (date.year < 1 || date.year > 9999) NotADate();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year % 10000, date.month % 100,
                date.day % 100);
  return text;
}

CalendarDate FromIsoDate(std::string_view text) {
  const std::vector<int> parts = DateParts(text, "-");
  if (parts.size() != 3 || text.size() != 10) NotADate();
  const CalendarDate date{parts[0], parts[1], parts[2]};
  if (!IsRealDate(date)) NotADate();
  return date;
}

std::string ShortDate(const CalendarDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", date.month % 100, date.day % 100,
                ((date.year % 100) + 100) % 100);
  return text;
}

int FullYear(int year, int currentYear) {
  if (year < 0 || year > 99) return year;
  // Starts from the current century and moves by 100 into the window. In 2090, 30 first gives
  // 2030, which is below 2040, so it becomes 2130.
  int full = currentYear - ((currentYear % 100) + 100) % 100 + year;
  if (full > currentYear + 49) full -= 100;
  if (full < currentYear - 50) full += 100;
  return full;
}

}  // namespace tallibox
