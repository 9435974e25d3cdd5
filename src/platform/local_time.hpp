// The host's local wall-clock time as text.
#pragma once

#include <ctime>
#include <string>

namespace tallibox {

// The local time now, written by strftime's `format` ("%Y-%m-%d" gives "2026-12-13").
inline std::string LocalTimeText(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  return std::string(text, std::strftime(text, sizeof text, format, &local));
}

}  // namespace tallibox
