// The export line builder: values appended one by one, each followed by its comma, read back
// as RFC 4180 reads a record, give the same values; amounts and dates in their export forms.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/currency.hpp"
#include "app/dates.hpp"
#include "records/export_file.hpp"

using namespace tallibox;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// The values of a line in which every value is followed by a comma; none when it is malformed.
std::optional<std::vector<std::string>> ReadLine(const std::string& line) {
  std::vector<std::string> values;
  std::size_t i = 0;
  while (i < line.size()) {
    std::string value;
    if (line[i] == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) return std::nullopt;
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            value += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          value += line[i];
        }
      }
    } else {
      for (; i < line.size() && line[i] != ','; ++i) {
        if (line[i] == '"' || line[i] == '\r' || line[i] == '\n') return std::nullopt;
        value += line[i];
      }
    }
    if (i >= line.size() || line[i] != ',') return std::nullopt;
    ++i;
    values.push_back(value);
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<std::string> values;
  std::string line;
  while (provider.remaining_bytes() > 0) {
    std::string value;
    switch (provider.ConsumeIntegralInRange(0, 3)) {
      case 0:
        value = FixedAmount(provider.ConsumeIntegral<std::int64_t>());
        break;
      case 1: {
        // A date column: "mm/dd/yy" → "mmddyy".
        const CalendarDate date = DateOfDayNumber(provider.ConsumeIntegralInRange(-719468, 2932896));
        const std::string text = ShortDate(date);
        value = text.substr(0, 2) + text.substr(3, 2) + text.substr(6, 2);
        Require(value.size() == 6);
        break;
      }
      default:
        value = provider.ConsumeRandomLengthString(200);
        break;
    }
    const std::size_t before = line.size();
    AppendExportValue(line, value);
    Require(line.size() > before && line.back() == ',');
    values.push_back(value);
  }
  const std::optional<std::vector<std::string>> read = ReadLine(line);
  Require(read.has_value() && *read == values);
  // A line whose values hold no comma, quote or line break is the values and commas as they are.
  bool plain = true;
  std::string joined;
  for (const std::string& value : values) {
    plain = plain && value.find_first_of(",\"\r\n") == std::string::npos;
    joined += value + ",";
  }
  if (plain) Require(line == joined);
  return 0;
}
