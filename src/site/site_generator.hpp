// Fills a new site with generated employees, client profiles and weeks of timesheets and expense
// reports, stored exactly as the pages store them: a site of a known size to measure the program
// against, or to try the pages with a long history.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tallibox {

struct GenerateSiteOptions {
  std::string site;                     // a site made by CreateSite, without timesheets or reports
  int employees = 0;                    // in teams of ten: a "Manager" and nine "User"s
  int weeks = 0;                        // of history, the last one the current week
  std::optional<std::string> password;  // every generated employee's; generated when not given
};

struct GeneratedSite {
  std::string password;
  std::string firstUsername;  // the employees' user names run from the first to the last
  std::string lastUsername;
  std::int64_t timesheets = 0;
  std::int64_t expenseReports = 0;
};

// Called after each stored batch of weeks: the weeks done and the weeks in all.
using GenerateProgress = std::function<void(int done, int weeks)>;

// Every week but the last two is approved and exported, the second-to-last one is approved and
// waits for the export, the last one (the current week) is submitted only. Each employee has one
// timesheet a week (on some weeks a series of several sheets, as "Log Another" stores them) and
// one expense report with its items and justifications. The same options give the same records.
GeneratedSite GenerateSiteData(const GenerateSiteOptions& options,
                               const GenerateProgress& progress = {});

// The user name of the n-th generated employee (from 0) of a site with `employees` of them.
std::string GeneratedUsername(int n, int employees);

}  // namespace tallibox
