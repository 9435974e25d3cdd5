// Currency: signed fixed point with four decimal places, kept as a 64-bit count of
// ten-thousandths (money, rates and hours alike).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
// below 0, above `bound`, or written with a thousands separator ("1,5" is never 15 hours).
std::optional<std::int64_t> ReadTypedNumber(std::string_view text, std::int64_t bound);

// A text read as a number and rounded to a whole number, a half to the even neighbour (0.5 → 0,
// 1.5 → 2, 2.5 → 2); fails like ToCurrency, and with "Overflow" outside 32 bits.
std::int32_t RoundToInt32(std::string_view text);

// a + b, both currency; fails with "Overflow" (6) beyond the range, as the currency type did.
std::int64_t AddCurrency(std::int64_t a, std::int64_t b);

// a × b, both currency, rounded to four decimals as the currency type rounds (half to even).
std::int64_t MultiplyCurrency(std::int64_t a, std::int64_t b);

// Money as the lists show it ("$##,##0.00"): a dollar sign, thousands separators, two decimals
// rounded half away from zero, a minus sign before the dollar sign: 12345000 → "$1,234.50".
std::string DollarAmount(std::int64_t tenThousandths);

// The "Fixed" form of the export files: at least one digit before the point, exactly two after
// it (rounded half away from zero), no thousands separator: 12345000 → "1234.50".
std::string FixedAmount(std::int64_t tenThousandths);

// Plain decimal text with as many decimals as the value needs: 75000 → "7.5", 80000 → "8",
// 3333 → "0.3333", -5000 → "-0.5".
std::string PlainDecimal(std::int64_t tenThousandths);

}  // namespace tallibox
