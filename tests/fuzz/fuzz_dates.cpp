// The readers of dates: the pages' short date form as typed, and the ISO form the database
// stores; and the written forms read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/dates.hpp"
#include "platform/request_failure.hpp"

using namespace tallibox;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckDate(const CalendarDate& date) {
  Require(date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 31);
  Require(date.year >= 0 && date.year <= 9999);
  Require(FromIsoDate(IsoDate(date)) == date);
  Require(DateOfDayNumber(DayNumber(date)) == date);
  Require(Weekday(SundayOfWeek(date)) == 1);
  // The short form keeps the month, the day and the year's last two digits.
  const CalendarDate shortRead = ToDate(ShortDate(date));
  Require(shortRead.month == date.month && shortRead.day == date.day);
  Require(shortRead.year % 100 == date.year % 100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    CheckDate(ToDate(text));
  } catch (const RequestFailure& failure) {
    Require(failure.Number() == kFailureTypeMismatch);
  }
  try {
    const CalendarDate date = FromIsoDate(text);
    CheckDate(date);
  } catch (const RequestFailure& failure) {
    Require(failure.Number() == kFailureTypeMismatch);
  }
  return 0;
}
