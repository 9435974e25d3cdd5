#include "app/currency.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

// 128-bit intermediate values: products of two currency values, and long typed numbers.
__extension__ typedef __int128 Wide;

[[noreturn]] void TypeMismatch() { throw RequestFailure(kFailureTypeMismatch, "Type mismatch"); }
[[noreturn]] void Overflow() { throw RequestFailure(kFailureOverflow, "Overflow"); }

// Divides by a power of ten, rounding a half to the even neighbour.
Wide DivideRoundingHalfEven(Wide value, Wide divisor) {
  Wide quotient = value / divisor;
  const Wide remainder = value % divisor;
  const Wide twice = (remainder < 0 ? -remainder : remainder) * 2;
  if (twice > divisor || (twice == divisor && quotient % 2 != 0)) quotient += value < 0 ? -1 : 1;
  return quotient;
}

// The number in ten-thousandths times 10^extra, before rounding to `scale` decimals.
Wide ReadDecimal(std::string_view text, int scale) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  Wide whole = 0;
  Wide fraction = 0;
  int fractionDigits = 0;
  bool digits = false;
  bool point = false;
  char previous = '\0';
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
      if (point) {
        if (fractionDigits < 30) {
          fraction = fraction * 10 + (c - '0');
          ++fractionDigits;
        }
      } else {
        whole = whole * 10 + (c - '0');
        if (whole > (Wide{1} << 80)) Overflow();
      }
    } else if (c == '.' && !point) {
      point = true;
    } else if (c == ',' && !point && previous >= '0' && previous <= '9') {
      // a thousands separator
    } else {
      TypeMismatch();
    }
    previous = c;
  }
  if (!digits || previous == ',') TypeMismatch();
  // The whole part in units of 10^-scale, plus the fraction rounded to `scale` decimals. The
  // whole part is never scaled by the fraction's own digits: 2^80 × 10^30 is beyond 128 bits.
  Wide value = whole;
  for (int i = 0; i < scale; ++i) value *= 10;
  if (fractionDigits > scale) {
    Wide divisor = 1;
    for (int i = scale; i < fractionDigits; ++i) divisor *= 10;
    value += fraction / divisor;
    // A half goes to the even neighbour.
    const Wide twice = fraction % divisor * 2;
    if (twice > divisor || (twice == divisor && value % 2 != 0)) ++value;
  } else {
    for (int i = fractionDigits; i < scale; ++i) fraction *= 10;
    value += fraction;
  }
  return negative ? -value : value;
}

}  // namespace

std::int64_t ToCurrency(std::string_view text) {
  const Wide value = ReadDecimal(text, 4);
  if (value > std::numeric_limits<std::int64_t>::max() ||
      value < std::numeric_limits<std::int64_t>::min()) {
    Overflow();
  }
  return static_cast<std::int64_t>(value);
}

namespace {

// Commas only between groups of three digits before the point: "1,234.5" and never "1,5" or
// "12,50", which a reader takes for a decimal comma.
bool SeparatorsGroupThousands(std::string_view text) {
  const std::size_t point = std::min(text.find('.'), text.size());
  std::size_t digits = 0;
  bool grouped = false;
  for (std::size_t i = point; i-- > 0;) {
    if (text[i] == ',') {
      if (digits != 3) return false;
      grouped = true;
      digits = 0;
    } else if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else {
      break;
    }
  }
  return !grouped || digits <= 3;
}

}  // namespace

std::optional<std::int64_t> ReadTypedNumber(std::string_view text, std::int64_t bound) {
  const std::int64_t value = ToCurrency(text);
  if (value < 0 || value > bound || !SeparatorsGroupThousands(text)) return std::nullopt;
  return value;
}

std::int32_t RoundToInt32(std::string_view text) {
  const Wide value = ReadDecimal(text, 0);
  if (value > std::numeric_limits<std::int32_t>::max() ||
      value < std::numeric_limits<std::int32_t>::min()) {
    Overflow();
  }
  return static_cast<std::int32_t>(value);
}

std::int64_t AddCurrency(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) Overflow();
  return sum;
}

std::int64_t MultiplyCurrency(std::int64_t a, std::int64_t b) {
  const Wide product = DivideRoundingHalfEven(static_cast<Wide>(a) * b, kCurrencyUnit);
  if (product > std::numeric_limits<std::int64_t>::max() ||
      product < std::numeric_limits<std::int64_t>::min()) {
    Overflow();
  }
  return static_cast<std::int64_t>(product);
}

CurrencySum CurrencySum::FromReal(double value) {
  // Far beyond any sum of 64-bit values, and inside the wide range: a bound, not undefined.
  constexpr double kBound = 0x1p120;
  CurrencySum sum;
  if (!std::isnan(value)) sum.value_ = static_cast<Wide>(std::clamp(std::nearbyint(value), -kBound, kBound));
  return sum;
}

namespace {

__extension__ typedef unsigned __int128 Magnitude;

// The value's magnitude, as unsigned so that the most negative value has one too.
Magnitude MagnitudeOf(CurrencySum value) {
  return value.Value() < 0 ? 0 - static_cast<Magnitude>(value.Value()) : static_cast<Magnitude>(value.Value());
}

std::string Digits(Magnitude value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return digits;
}

// Whole units and two decimals, rounded a half cent away from zero.
struct Cents {
  bool negative;
  std::string whole;
  char tenths;
  char hundredths;
};

Cents ToCents(CurrencySum tenThousandths) {
  const Magnitude cents = (MagnitudeOf(tenThousandths) + 50) / 100;
  const int rest = static_cast<int>(cents % 100);
  return {tenThousandths.Value() < 0 && cents != 0, Digits(cents / 100),
          static_cast<char>('0' + rest / 10), static_cast<char>('0' + rest % 10)};
}

}  // namespace

std::string FixedAmount(CurrencySum tenThousandths) {
  const Cents cents = ToCents(tenThousandths);
  return std::string(cents.negative ? "-" : "") + cents.whole + "." + cents.tenths + cents.hundredths;
}

std::string DollarAmount(CurrencySum tenThousandths) {
  const Cents cents = ToCents(tenThousandths);
  std::string grouped;
  for (std::size_t i = 0; i < cents.whole.size(); ++i) {
    if (i > 0 && (cents.whole.size() - i) % 3 == 0) grouped += ',';
    grouped += cents.whole[i];
  }
  return std::string(cents.negative ? "-" : "") + "$" + grouped + "." + cents.tenths + cents.hundredths;
}

std::string PlainDecimal(CurrencySum tenThousandths) {
  const Magnitude magnitude = MagnitudeOf(tenThousandths);
  std::string text = (tenThousandths.Value() < 0 ? "-" : "") + Digits(magnitude / kCurrencyUnit);
  const Magnitude fraction = magnitude % kCurrencyUnit;
  if (fraction != 0) {
    std::string digits = Digits(fraction + kCurrencyUnit).substr(1);  // four digits
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text;
}

Html Dollars(CurrencySum tenThousandths) { return Text(DollarAmount(tenThousandths)); }

Html Decimal(CurrencySum tenThousandths) { return Text(PlainDecimal(tenThousandths)); }

}  // namespace tallibox
