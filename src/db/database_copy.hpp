// Copying a site's rows from one database into another, and proving the copy whole: how a site
// moves from its database file to a database server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallibox {

class Database;

struct CopiedTable {
  std::string table;
  std::int64_t rows = 0;
};

// Copies every row of the site's tables (all but the stored queries and the schema version, which
// the schema makes) from `from` into `to`, whose tables are new and empty, so that new rows of
// `to` take keys after the copied ones. Then compares, table by table, the rows and the totals of
// every amount column of both; a difference fails with kFailureCopyDiffers. Run it inside a
// transaction of `to`, so that a failed copy leaves nothing behind.
std::vector<CopiedTable> CopySiteRows(Database& from, Database& to);

// The failure of a copy that does not agree with its original.
inline constexpr std::int32_t kFailureCopyDiffers = 3022;

}  // namespace tallibox
