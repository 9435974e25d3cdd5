#include "app/currency.hpp"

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

std::optional<std::int64_t> ReadTypedNumber(std::string_view text, std::int64_t bound) {
  const std::int64_t value = ToCurrency(text);
  if (value < 0 || value > bound || text.find(',') != std::string_view::npos) return std::nullopt;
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

std::string FixedAmount(std::int64_t tenThousandths) {
  const bool negative = tenThousandths < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(tenThousandths)
                                           : static_cast<std::uint64_t>(tenThousandths);
  const std::uint64_t cents = (magnitude + 50) / 100;  // a half cent away from zero
  const std::uint64_t rest = cents % 100;
  return std::string(negative && cents != 0 ? "-" : "") + std::to_string(cents / 100) + "." +
         static_cast<char>('0' + rest / 10) + static_cast<char>('0' + rest % 10);
}

std::string DollarAmount(std::int64_t tenThousandths) {
  const bool negative = tenThousandths < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(tenThousandths)
                                           : static_cast<std::uint64_t>(tenThousandths);
  const std::uint64_t cents = (magnitude + 50) / 100;  // a half cent away from zero
  const std::string whole = std::to_string(cents / 100);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  const std::uint64_t rest = cents % 100;
  return std::string(negative && cents != 0 ? "-" : "") + "$" + grouped + "." +
         static_cast<char>('0' + rest / 10) + static_cast<char>('0' + rest % 10);
}

std::string PlainDecimal(std::int64_t tenThousandths) {
  const bool negative = tenThousandths < 0;
  // As unsigned, so that the most negative value has a magnitude too.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(tenThousandths)
                                           : static_cast<std::uint64_t>(tenThousandths);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / kCurrencyUnit);
  std::uint64_t fraction = magnitude % kCurrencyUnit;
  if (fraction != 0) {
    std::string digits = std::to_string(fraction + kCurrencyUnit).substr(1);  // four digits
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text;
}

}  // namespace tallibox
