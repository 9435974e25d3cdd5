// Keeping a site over the years: its database brought to the program's schema version, backups of
// a live site and their restoring, and a check of the database and of the product's own rules.
// Each prints what it does on `out`; a failure is a SiteToolError whose message says that
// nothing was changed when that is so.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "db/database.hpp"

namespace tallibox {

// Where a site keeps its data, as its settings file says.
struct SiteData {
  std::filesystem::path settingsFile;  // SITE/Vendrake.ini
  std::filesystem::path databaseFile;  // the Database setting's folder + Tallibox.mdb
  std::filesystem::path htmlFolder;    // the HTML setting: the site files and the export files
  std::string databaseUri;             // the Database setting when it names a PostgreSQL database
};

// A site folder with its settings file; the database file need not exist.
SiteData LocateSite(const std::string& site);

// The site's database: its file, which must exist, or its database on a database server.
Database OpenSiteDatabase(const SiteData& data);

// The schema version of the site's database.
int SiteSchemaVersion(const std::string& site);

// Brings the site's database to the program's schema version: refuses a database newer than the
// program or one that fails its integrity check; otherwise takes a backup of it beside it (its
// name printed) and applies the missing steps, each in a transaction of its own. A current
// database is left as it is. Returns the number of steps taken.
int UpgradeSite(const std::string& site, std::ostream& out);

// Writes FILE, which must not exist yet: one archive with a consistent copy of the live site —
// the database as one snapshot, the files of its HTML folder (the export files among them) as
// they stood at that moment, and the settings file. Requests go on meanwhile.
void BackupSite(const std::string& site, const std::string& file, std::ostream& out);

// Puts a backup back: into SITE when it is missing or an empty folder, or over a stopped site,
// whose settings file, database folder and HTML folder are first moved into a folder beside them
// (its name printed). The restored site keeps its data in SITE/db and SITE/html, and its settings
// say so.
void RestoreSite(const std::string& site, const std::string& file, std::ostream& out);

// Checks the database file's integrity, its schema version and the product's own rules (details
// without their record, exported records without their export file, employees whose manager is
// gone), one line each. Returns the number of problems found.
int CheckSite(const std::string& site, std::ostream& out);

// Copies the data of a site whose database is a file into the empty PostgreSQL database at `uri`,
// checks that every table's rows and amount totals agree, and only then points the site's
// "Database" setting at it. The site's servers are stopped meanwhile; the file stays as it was.
void CopySiteDatabase(const std::string& site, const std::string& uri, std::ostream& out);

}  // namespace tallibox
