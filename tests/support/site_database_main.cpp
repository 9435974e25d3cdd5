// Makes the database that every test Site starts from (support/harness.hpp), once per build:
// the tests copy this file instead of creating the schema and the seed rows for each site.
//
//   tallibox-site-database FILE
//   tallibox-site-database POSTGRESQL-URI    (an empty database: the test cluster's template)
//
// The file is written whole under another name and renamed. Its log is written back into it
// before it is closed, so that the file alone holds the database, still in WAL mode.
#include <filesystem>
#include <iostream>
#include <string>

#include "support/harness.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tallibox-site-database FILE\n";
    return 2;
  }
  if (tallibox::IsPostgresUri(argv[1])) {  // an empty database of a test cluster
    try {
      tallibox::test::MakeSiteDatabase(argv[1]);
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "tallibox-site-database: " << e.what() << "\n";
      return 1;
    }
  }
  const fs::path path = argv[1];
  const fs::path partial = path.string() + ".partial";
  for (const fs::path& old : {partial, fs::path(partial.string() + "-wal"),
                              fs::path(partial.string() + "-shm")}) {
    fs::remove(old);
  }
  try {
    tallibox::Database db = tallibox::test::MakeSiteDatabase(partial.string());
    tallibox::Statement checkpoint = db.Prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!checkpoint.Step() || checkpoint.Integer("busy") != 0 ||
        checkpoint.Integer("log") != 0) {
      std::cerr << "tallibox-site-database: the log was not written back into " << partial << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "tallibox-site-database: " << e.what() << "\n";
    return 1;
  }
  fs::remove(partial.string() + "-wal");
  fs::remove(partial.string() + "-shm");
  fs::rename(partial, path);
  return 0;
}
