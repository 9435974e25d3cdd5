// The lists that the expense report form posts, decoded and read into the report's items and
// justification lines. An input is the form's fields one a line: GRID_VALUES, GRID_CELLS,
// GRID_DEST, GRID_COUNTER, MiscDate, MiscRea, MiscAmt (missing lines are empty).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/currency.hpp"
#include "cgi/conversions.hpp"
#include "expenses/expense_form.hpp"
#include "expenses/expense_field_lists.hpp"
#include "expenses/expense_submission.hpp"
#include "platform/request_failure.hpp"
#include "records/record_submission.hpp"

using namespace tallibox;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// A list decoded: as many entries as unescaped commas, one more for text after the last; and
// the entries written again and read back are the same entries.
std::vector<std::string> Decode(std::string_view text) {
  const std::vector<std::string> entries = DecodeList(text);
  std::size_t commas = 0;
  for (const char c : text) commas += c == ',' ? 1 : 0;
  Require(entries.size() == commas + (text.empty() || text.back() == ',' ? 0 : 1));
  Require(DecodeList(EncodeList(entries)) == entries);
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> fields;
  while (fields.size() < 7) {
    const std::size_t end = input.find('\n');
    fields.push_back(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
  }
  const std::vector<std::string> values = Decode(fields[0]);
  const std::vector<std::string> cells = Decode(fields[1]);
  const std::vector<std::string> destinations = Decode(fields[2]);
  const std::vector<std::string> dates = Decode(fields[4]);
  const std::vector<std::string> reasons = Decode(fields[5]);
  const std::vector<std::string> amounts = Decode(fields[6]);

  try {
    const std::int32_t counter = ToInt32(fields[3]);
    const std::vector<ExpenseItem> items = ReadExpenseItems(values, cells, destinations, counter);
    Require(items.size() == static_cast<std::size_t>(counter < 0 ? 0 : counter));
    for (const ExpenseItem& item : items) {
      Require(item.category >= 1 && item.category <= kExpenseCategories);
      Require(item.day >= 1 && item.day <= 7);
      Require(item.amount % 100 == 0);  // whole cents
      Require(item.amount >= 0 && item.amount <= kMaxAmount);  // never stored beyond the bounds
      Require(item.category == kAutoMileage || item.destination.empty());
    }
  } catch (const RequestFailure&) {
  } catch (const FormRefusal&) {  // a number that reads but may not be stored
  }
  try {
    const std::vector<JustificationLine> lines = ReadJustifications(dates, reasons, amounts);
    Require(lines.size() <= 3);
    for (const JustificationLine& line : lines) {
      Require(line.amount > 0 && line.amount % 100 == 0 && line.amount <= kMaxAmount);
      Require(line.date.size() == 10 && !line.reason.empty());
    }
  } catch (const RequestFailure&) {
  } catch (const FormRefusal&) {  // a number that reads but may not be stored
  }
  return 0;
}
