// The column layouts of the two export files: the page of order-number lists and the processor
// that stores a new order after checking that no two columns share a number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallibox {

struct Request;

enum class ExportFormatKind { Timesheet, ExpenseReport };

void ShowExportFormatPage(Request& request, ExportFormatKind kind, const std::string& userId);
void SaveExportFormat(Request& request, ExportFormatKind kind);

// The first two fields (numbered from 1) that share an order number: of the smallest non-zero
// number used twice, the two fields with the lowest numbers. None when all are distinct.
std::optional<std::pair<int, int>> FirstOrderClash(const std::vector<std::int32_t>& orderNumbers);

}  // namespace tallibox
