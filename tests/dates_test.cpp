// Calendar dates, the two-digit year rule, plain decimal currency text and the employee
// identity of the forms.
#include "app/dates.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "app/currency.hpp"
#include "app/employee_identity.hpp"
#include "platform/request_failure.hpp"
#include "support/harness.hpp"

namespace tallibox {
namespace {

// Weekday numbers Sunday 1 to Saturday 7. SundayOfWeek steps back across month and year ends, and
// DayNumber and DateOfDayNumber must round-trip every case.
TEST(Dates, WeeksAndDayNumbers) {
  struct Case {
    CalendarDate date;
    int weekday;
    CalendarDate sunday;
  };
  const std::vector<Case> cases = {
      {{1970, 1, 1}, 5, {1969, 12, 28}},   // a Thursday
      {{2026, 12, 13}, 1, {2026, 12, 13}},  // a Sunday is its own week's first day
      {{2026, 12, 19}, 7, {2026, 12, 13}},
      {{2027, 1, 1}, 6, {2026, 12, 27}},
      {{2000, 2, 29}, 3, {2000, 2, 27}},
      {{1996, 5, 11}, 7, {1996, 5, 5}},
      {{2100, 3, 1}, 2, {2100, 2, 28}},  // 2100 has no February 29
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Weekday(c.date), c.weekday) << ShortDate(c.date);
    EXPECT_EQ(SundayOfWeek(c.date), c.sunday) << ShortDate(c.date);
    EXPECT_EQ(DateOfDayNumber(DayNumber(c.date)), c.date) << ShortDate(c.date);
  }
  // AddDays carries into a leap day, into March in a common year and into a new year.
  EXPECT_EQ(AddDays({1996, 2, 28}, 1), (CalendarDate{1996, 2, 29}));
  EXPECT_EQ(AddDays({1997, 2, 28}, 1), (CalendarDate{1997, 3, 1}));
  EXPECT_EQ(AddDays({1997, 12, 31}, 1), (CalendarDate{1998, 1, 1}));
  // ShortDate writes month, day and the last two year digits, each zero-padded to two.
  EXPECT_EQ(ShortDate({2026, 1, 4}), "01/04/26");
  EXPECT_EQ(ShortDate({2000, 12, 31}), "12/31/00");
}

// The cases show a two-digit year landing between 50 years before now and 49 after. In 2026, 75
// gives 2075 but 76 gives 1976, and in 2079, 28 gives 2128. Years outside 0 to 99 are returned
// unchanged.
TEST(Dates, TwoDigitYearsLieWithinFiftyYearsOfNow) {
  struct Case {
    int year;
    int now;
    int full;
  };
  const std::vector<Case> cases = {
      {96, 2026, 1996}, {26, 2026, 2026}, {30, 2026, 2030}, {75, 2026, 2075}, {76, 2026, 1976},
      {0, 2026, 2000},  {99, 2026, 1999}, {30, 2031, 2030}, {29, 2079, 2029}, {28, 2079, 2128},
      {96, 2050, 2096}, {0, 2099, 2100}, {2026, 2026, 2026}, {100, 2026, 100}, {-1, 2026, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FullYear(c.year, c.now), c.full) << c.year << " in " << c.now;
}

// Values are ten-thousandths: 80000 is "8" and 1 is "0.0001". Trailing zeros and a bare point are
// dropped, and the 64-bit minimum prints without overflow.
TEST(Currency, PlainDecimalText) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0"},        {80000, "8"},         {75000, "7.5"},       {2500, "0.25"},
      {3333, "0.3333"}, {1, "0.0001"},       {-5000, "-0.5"},      {955000, "95.5"},
      {15000000, "1500"}, {-1, "-0.0001"},   {INT64_MIN, "-922337203685477.5808"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(PlainDecimal(value), text) << value;
}

// The number is split off at the last dash, so a hyphenated surname stays in the name; text with
// no dash yields an empty number.
TEST(EmployeeIdentity, TheNumberAfterTheLastDash) {
  EXPECT_EQ(EmployeeIdentity("Smith-Jones", "Ann", 12), "Smith-Jones, Ann-12");
  EXPECT_EQ(IdentityName("Smith-Jones, Ann-12"), "Smith-Jones, Ann");
  EXPECT_EQ(IdentityNumber("Smith-Jones, Ann-12"), "12");
  EXPECT_EQ(IdentityName("Chen, Jamie-3"), "Chen, Jamie");
  EXPECT_EQ(IdentityNumber("no number"), "");
}

}  // namespace
}  // namespace tallibox

namespace tallibox {
namespace {

using test::FailureOf;

// Month, day and year are separated by "/" or "-", but not mixed, with outer spaces ignored.
// Two-digit years go through FullYear against today's year, while three-digit years and impossible
// days such as 2/29/2100 fail.
TEST(Dates, TypedDates) {
  const int year = LocalToday().year;
  EXPECT_EQ(ToDate("12/13/26"), (CalendarDate{FullYear(26, year), 12, 13}));
  EXPECT_EQ(ToDate(" 1/3/2027 "), (CalendarDate{2027, 1, 3}));
  EXPECT_EQ(ToDate("05-11-96"), (CalendarDate{FullYear(96, year), 5, 11}));
  EXPECT_EQ(ToDate("2/29/2000"), (CalendarDate{2000, 2, 29}));
  for (const char* bad : {"", "12/13", "2/30/26", "13/1/26", "0/1/26", "1/0/26", "1/1/026", "1/1/2/6",
                          "12/13/26x", "12/13-26", "Dec 13 26", "2/29/2100"}) {
    EXPECT_EQ(FailureOf([&] { ToDate(bad); }), kFailureTypeMismatch) << bad;
  }
  EXPECT_EQ(IsoDate({2026, 1, 4}), "2026-01-04");
  EXPECT_EQ(FromIsoDate("2026-01-04"), (CalendarDate{2026, 1, 4}));
  // FromIsoDate requires zero-padded month and day.
  EXPECT_EQ(FailureOf([&] { FromIsoDate("2026-1-4"); }), kFailureTypeMismatch);
  // A year the stored form cannot hold is never written as another year.
  EXPECT_EQ(IsoDate({9999, 12, 31}), "9999-12-31");
  // IsoDate accepts only years 1 to 9999.
  EXPECT_EQ(FailureOf([&] { IsoDate({10000, 1, 1}); }), kFailureTypeMismatch);
  EXPECT_EQ(FailureOf([&] { IsoDate({0, 1, 1}); }), kFailureTypeMismatch);
}

// Values come back in ten-thousandths, and the bound is inclusive: "24" equals kMaxDayHours while
// "24.0001" is refused. Commas are accepted only as three-digit groups, so "0,024" is 24. Negative
// values and values over the bound give nullopt.
TEST(Currency, NumbersTypedIntoFormsAreReadWithinABound) {
  const std::vector<std::pair<std::string, std::int64_t>> taken = {
      {"0", 0}, {"8", 80000}, {" 7.5 ", 75000}, {".5", 5000}, {"5.", 50000}, {"24", kMaxDayHours},
      {"+1", 10000}, {"0.655", 6550}, {"0.00015", 2}, {"00000000000000000000000000024", kMaxDayHours},
      {"0,024", kMaxDayHours}};
  for (const auto& [text, value] : taken) EXPECT_EQ(ReadTypedNumber(text, kMaxDayHours), value) << text;
  // Read, but not to be stored: "1,5" would be 15 hours.
  for (const char* refused : {"1,5", "12,50", "1,0000", "1,00.5", "-1", "-0.5", "24.0001", "25",
                              "900000000000000"}) {
    EXPECT_EQ(ReadTypedNumber(refused, kMaxDayHours), std::nullopt) << refused;
  }
  EXPECT_EQ(ReadTypedNumber("1,234.5", kMaxAmount), 12345000);
  EXPECT_EQ(ReadTypedNumber("1,000,000", kMaxAmount), kMaxAmount);
  // No number at all: the conversion's own failure, as before.
  for (const char* bad : {"", "8h", ".", "1.2.3", "1e3"}) {
    EXPECT_EQ(FailureOf([&] { ReadTypedNumber(bad, kMaxDayHours); }), kFailureTypeMismatch) << bad;
  }
  EXPECT_EQ(FailureOf([&] { ReadTypedNumber("99999999999999999999", kMaxDayHours); }), kFailureOverflow);
  EXPECT_EQ(ReadTypedNumber("1000000", kMaxAmount), kMaxAmount);
  EXPECT_EQ(ReadTypedNumber("1000000.01", kMaxAmount), std::nullopt);
}

TEST(Currency, TypedAmounts) {
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"8", 80000}, {"7.5", 75000}, {" 0.25 ", 2500}, {"-3", -30000}, {"+1", 10000},
      {"1,234.5", 12345000}, {"0.33333", 3333}, {"0.00005", 0}, {"0.00015", 2}, {".5", 5000},
      {"5.", 50000},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ToCurrency(text), value) << text;
  for (const char* bad : {"", "8h", "1.2.3", "-", "$5", ",5", "5,", "1 000"}) {
    EXPECT_EQ(FailureOf([&] { ToCurrency(bad); }), kFailureTypeMismatch) << bad;
  }
  EXPECT_EQ(FailureOf([&] { ToCurrency("99999999999999999999"); }), kFailureOverflow);
  // Long fractions after a long whole part: read exactly, then rounded.
  const std::vector<std::pair<std::string, std::int64_t>> longFractions = {
      {"922147483647.233720368720368214748364754781", 9221474836472337},
      {"555555555.000050000000000000000000000001", 5555555550001},
      {"555555555.00005", 5555555550000},
      {"-922337203685477.580749999999999999999999999999", std::numeric_limits<std::int64_t>::min() + 1}};
  for (const auto& [text, value] : longFractions) EXPECT_EQ(ToCurrency(text), value) << text;
  EXPECT_EQ(RoundToInt32("2147483647.49999999999999999999999999999"), 2147483647);

  // Whole numbers with halves to the even neighbour, as a row total is read.
  const std::vector<std::pair<std::string, std::int32_t>> rounded = {
      {"0.4", 0}, {"0.5", 0}, {"1.5", 2}, {"2.5", 2}, {"15.50", 16}, {"-0.5", 0}, {"-1.5", -2}};
  for (const auto& [text, value] : rounded) EXPECT_EQ(RoundToInt32(text), value) << text;

  EXPECT_EQ(MultiplyCurrency(500000, 75000), 3750000);  // 50 × 7.5 = 375
  // The product is rescaled to four places, and the exact half 1666.5 goes to the even 1666.
  EXPECT_EQ(MultiplyCurrency(3333, 5000), 1666);        // 0.3333 × 0.5 = 0.16665 → 0.1666
  // DollarAmount rounds to cents with halves away from zero, groups thousands with commas and puts
  // the minus sign before "$".
  EXPECT_EQ(DollarAmount(12345000), "$1,234.50");
  EXPECT_EQ(DollarAmount(0), "$0.00");
  EXPECT_EQ(DollarAmount(12345678900000), "$1,234,567,890.00");
  EXPECT_EQ(DollarAmount(-50000), "-$5.00");
  EXPECT_EQ(DollarAmount(50), "$0.01");  // half a cent away from zero
  EXPECT_EQ(DollarAmount(49), "$0.00");

  // Sums of stored values beyond the 64-bit range, shown as they are.
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  // CurrencySum holds the sum 18446744073709551614 ten-thousandths, which is beyond int64, and
  // shows it in full.
  const CurrencySum twice = CurrencySum(kLargest) + kLargest;
  EXPECT_EQ(DollarAmount(twice), "$1,844,674,407,370,955.16");
  EXPECT_EQ(FixedAmount(-twice), "-1844674407370955.16");
  EXPECT_EQ(PlainDecimal(twice), "1844674407370955.1614");
  EXPECT_EQ(DollarAmount(std::numeric_limits<std::int64_t>::min()), "-$922,337,203,685,477.58");
  // FromReal accepts 1.8e19, beyond int64, turns 2.6 into the same sum as CurrencySum(3), and maps
  // NaN to a default-constructed sum.
  EXPECT_EQ(CurrencySum::FromReal(1.8e19), CurrencySum(9000000000000000000) + 9000000000000000000);
  EXPECT_EQ(CurrencySum::FromReal(2.6), CurrencySum(3));
  EXPECT_EQ(CurrencySum::FromReal(std::nan("")), CurrencySum());
}

}  // namespace
}  // namespace tallibox
