// Currency: signed fixed point with four decimal places, kept as a 64-bit count of
// ten-thousandths (money, rates and hours alike).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cgi/html.hpp"

namespace tallibox {

inline constexpr std::int64_t kCurrencyUnit = 10000;

// A text read as currency: blanks around it, an optional sign, digits with an optional fraction
// (",", the thousands separator, is allowed between digits). Beyond four decimals the value is
// rounded, a half to the even neighbour. Anything else fails with "Type mismatch" (13), a value
// beyond the range with "Overflow" (6).
std::int64_t ToCurrency(std::string_view text);

// The bounds of what a form may store, which keep every sum of the pages and the export files
// far inside the range: hours of one day, and any amount or rate.
inline constexpr std::int64_t kMaxDayHours = 24 * kCurrencyUnit;
inline constexpr std::int64_t kMaxAmount = 1000000 * kCurrencyUnit;

// A number typed into a form field (hours, an amount, a rate), read as ToCurrency reads it and
// failing as it fails on text that is no number; nothing when it reads but may not be stored:
// below 0, above `bound`, or with a comma that does not group thousands ("1,234.5" is read, but
// "1,5" is never 15 hours).
std::optional<std::int64_t> ReadTypedNumber(std::string_view text, std::int64_t bound);

// A text read as a number and rounded to a whole number, a half to the even neighbour (0.5 → 0,
// 1.5 → 2, 2.5 → 2); fails like ToCurrency, and with "Overflow" outside 32 bits.
std::int32_t RoundToInt32(std::string_view text);

// a + b, both currency; fails with "Overflow" (6) beyond the range, as the currency type did.
std::int64_t AddCurrency(std::int64_t a, std::int64_t b);

// A sum of stored currency values, wide enough that no number of them overflows it: the totals
// that the lists, the interface pages and the export files make of what is stored. The forms'
// bounds keep new records far inside the currency range, but a record stored before them must
// neither fail nor wrap a total that a page shows of others' records with it.
class CurrencySum {
 public:
  __extension__ typedef __int128 Wide;

  CurrencySum() = default;
  CurrencySum(std::int64_t value) : value_(value) {}  // NOLINT: a value is a sum of one
  // A sum that the database made, read as a real number (see Statement::Real), to the nearest
  // ten-thousandth.
  static CurrencySum FromReal(double value);

  CurrencySum& operator+=(CurrencySum other) {
    value_ += other.value_;
    return *this;
  }
  friend CurrencySum operator+(CurrencySum a, CurrencySum b) { return a += b; }
  friend CurrencySum operator-(CurrencySum a, CurrencySum b) { return a += -b; }
  friend CurrencySum operator-(CurrencySum a) {
    a.value_ = -a.value_;
    return a;
  }
  friend bool operator==(CurrencySum a, CurrencySum b) = default;

  Wide Value() const { return value_; }

 private:
  Wide value_ = 0;
};

// a × b, both currency, rounded to four decimals as the currency type rounds (half to even).
std::int64_t MultiplyCurrency(std::int64_t a, std::int64_t b);

// Money as the lists show it ("$##,##0.00"): a dollar sign, thousands separators, two decimals
// rounded half away from zero, a minus sign before the dollar sign: 12345000 → "$1,234.50".
std::string DollarAmount(CurrencySum tenThousandths);

// The "Fixed" form of the export files: at least one digit before the point, exactly two after
// it (rounded half away from zero), no thousands separator: 12345000 → "1234.50".
std::string FixedAmount(CurrencySum tenThousandths);

// Plain decimal text with as many decimals as the value needs: 75000 → "7.5", 80000 → "8",
// 3333 → "0.3333", -5000 → "-0.5".
std::string PlainDecimal(CurrencySum tenThousandths);

// The same two forms in a page, as text or as an attribute value with or without quotes (digits,
// "$", ",", "." and "-" only).
Html Dollars(CurrencySum tenThousandths);
Html Decimal(CurrencySum tenThousandths);

}  // namespace tallibox
