// The readers of typed numbers: currency amounts (money, rates, hours), whole numbers rounded
// from them, 32-bit integers, the leading number of a text; and the forms that write amounts,
// read back. An input is one text, or two on two lines (their sum and product are taken too).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/currency.hpp"
#include "cgi/conversions.hpp"
#include "expenses/expense_submission.hpp"
#include "platform/request_failure.hpp"

using namespace tallibox;

namespace {

__extension__ typedef __int128 Wide;

void Require(bool condition) {
  if (!condition) std::abort();
}

void RequireConversionFailure(const RequestFailure& failure) {
  Require(failure.Number() == kFailureTypeMismatch || failure.Number() == kFailureOverflow);
}

// An amount rounded to cents, a half away from zero, computed wide.
Wide Cents(std::int64_t value) {
  const Wide magnitude = value < 0 ? -static_cast<Wide>(value) : static_cast<Wide>(value);
  const Wide rounded = (magnitude + 50) / 100 * 100;
  return value < 0 ? -rounded : rounded;
}

// The written forms of an amount, read back as currency.
void CheckWrittenForms(std::int64_t value) {
  Require(ToCurrency(PlainDecimal(value)) == value);
  Require(ToCurrency(FixedAmount(value)) == Cents(value));
  std::string dollars = DollarAmount(value);
  const std::size_t sign = dollars.find('$');
  Require(sign != std::string::npos);
  dollars.erase(sign, 1);
  Require(ToCurrency(dollars) == Cents(value));
}

std::int64_t ReadAmount(std::string_view text, bool& read) {
  read = false;
  try {
    const std::int64_t value = ToCurrency(text);
    read = true;
    CheckWrittenForms(value);
    const Wide cents = Cents(value);
    if (cents >= INT64_MIN && cents <= INT64_MAX) Require(RoundToCents(value) == cents);
    try {
      const std::int32_t whole = RoundToInt32(text);
      const Wide difference = static_cast<Wide>(whole) * kCurrencyUnit - value;
      Require(difference <= kCurrencyUnit && difference >= -kCurrencyUnit);
    } catch (const RequestFailure& failure) {
      Require(failure.Number() == kFailureOverflow);
    }
    return value;
  } catch (const RequestFailure& failure) {
    RequireConversionFailure(failure);
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view first = input.substr(0, newline);
  const std::string_view second =
      newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);

  bool readFirst = false;
  bool readSecond = false;
  const std::int64_t a = ReadAmount(first, readFirst);
  const std::int64_t b = ReadAmount(second, readSecond);
  if (readFirst && readSecond) {
    try {
      Require(AddCurrency(a, b) == static_cast<Wide>(a) + b);
    } catch (const RequestFailure& failure) {
      Require(failure.Number() == kFailureOverflow);
      const Wide sum = static_cast<Wide>(a) + b;
      Require(sum > INT64_MAX || sum < INT64_MIN);
    }
    try {
      const std::int64_t product = MultiplyCurrency(a, b);
      const Wide exact = static_cast<Wide>(a) * b;
      const Wide difference = static_cast<Wide>(product) * kCurrencyUnit - exact;
      Require(2 * difference <= kCurrencyUnit && 2 * difference >= -kCurrencyUnit);
    } catch (const RequestFailure& failure) {
      Require(failure.Number() == kFailureOverflow);
    }
  }

  try {
    const std::int32_t value = ToInt32(first);
    Require(ToInt32(std::to_string(value)) == value);
    Require(ToCurrency(first) == static_cast<std::int64_t>(value) * kCurrencyUnit);
  } catch (const RequestFailure& failure) {
    RequireConversionFailure(failure);
  }
  LeadingNumber(first);
  return 0;
}
