// tallibox PROFILE: serves one request described by a CGI profile file.
// tallibox --worker FD: serves one request after another for tallibox-server.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/program_main.hpp"
#include "routes/standard_routes.hpp"

#ifdef TALLIBOX_WITHOUT_POSTGRES
#include "db/database.hpp"
#include "platform/settings_store.hpp"

namespace {

// This build is linked statically, which saves most of what starting a program costs, and so
// has no PostgreSQL client library: for a site whose database is on a database server it hands
// the request, as it stands, to tallibox-postgres beside it, the same program linked with it.
void RunPostgresProgramWhenNeeded(char** argv) {
  try {
    if (!tallibox::IsPostgresUri(tallibox::SettingsStore::Open().Value("Database"))) return;
  } catch (...) {
    return;  // the settings fail again, and are reported, where the request reads them
  }
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;
  const std::string sibling = (self.parent_path() / "tallibox-postgres").string();
  execv(sibling.c_str(), argv);
  // Not there: the request fails where it opens the database, saying why.
}

}  // namespace
#endif

int main(int argc, char** argv) {
  umask(077);  // payroll data: no file of a site is open to other users
#ifdef TALLIBOX_WITHOUT_POSTGRES
  RunPostgresProgramWhenNeeded(argv);
#endif
  return tallibox::ProgramMain(argc, argv, tallibox::StandardRoutes());
}
