// Currency: signed fixed point with four decimal places, kept as a 64-bit count of
// ten-thousandths (money, rates and hours alike).
#pragma once

#include <cstdint>
#include <string>

namespace tallibox {

inline constexpr std::int64_t kCurrencyUnit = 10000;

// Plain decimal text with as many decimals as the value needs: 75000 → "7.5", 80000 → "8",
// 3333 → "0.3333", -5000 → "-0.5".
std::string PlainDecimal(std::int64_t tenThousandths);

}  // namespace tallibox
