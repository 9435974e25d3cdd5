// The export files for the accounting system: comma-separated lines in which every value is
// followed by a comma, written whole into the site's HTML folder before any record is marked.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallibox {

class Database;

// Appends a value and its comma. A value that holds a comma, a double quote or a line break is
// written between double quotes with its double quotes doubled (RFC 4180), so that it stays one
// value; any other value is written as it stands.
void AppendExportValue(std::string& line, std::string_view value);
// Appends a text value (a name, a purpose, a code) as AppendExportValue does, but one that a
// spreadsheet would take for a formula — beginning with "=", "+", "-", "@", a tab or a carriage
// return — gets a leading "'" first, so that opening the file never runs it. Numbers and dates
// never pass through here.
void AppendExportText(std::string& line, std::string_view value);

// The file name's stem for a moment: the local date and time as an OLE Automation date number
// (days since 30 December 1899, the time of day as the fraction) written as decimal text; its
// first five characters and the five that start at its seventh ("35428.6543287037" gives
// "3542865432").
std::string ExportFileStem(std::time_t now);

// The columns of an export layout: the SpecIDs of the rows of `layoutTable` whose OrderNum is
// not 0, in ascending OrderNum.
std::vector<int> ExportColumns(Database& db, std::string_view layoutTable);

// One export, whole or not at all. In one transaction, begun before the first read so that
// nothing is approved or changed meanwhile: `content` reads the waiting records and makes the
// file's text; the text is written whole under a hidden temporary name; the stored query
// `markQuery` marks the records as exported, which are then exactly the ones written; the
// transaction commits. Then the file gets its name: stem + ".csv", or stem + "-2.csv",
// "-3.csv"… when the name is taken (an earlier export file is never replaced). A failure before
// the commit leaves no file and no mark; a crash after it leaves the file to
// FinishPendingExports. Returns the file's name; the empty text when nothing waited, and then no
// file is written.
std::string ExportAndMark(Database& db, const std::string& directory,
                          const std::function<std::string()>& content, std::string_view markQuery);

// Completes the exports that a crash or a failure stopped after their commit (their files get
// their names) and removes the temporary files of exports that never committed. Costs one
// reading of the folder when there is nothing to do. Runs outside any transaction.
void FinishPendingExports(Database& db, const std::string& directory);

}  // namespace tallibox
