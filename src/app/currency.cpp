#include "app/currency.hpp"

namespace tallibox {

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
