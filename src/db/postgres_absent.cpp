// The PostgreSQL engine of a program built without it (the statically linked per-request
// program, which runs tallibox-postgres instead when the site's database is on a server).
#include "db/backend.hpp"
#include "db/database.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {

std::unique_ptr<DatabaseBackend> OpenPostgres(const std::string&) {
  throw RequestFailure(kFailureDatabaseServer,
                       "This program was built without PostgreSQL: run tallibox-postgres");
}

}  // namespace tallibox
