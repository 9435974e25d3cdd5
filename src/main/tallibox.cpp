// tallibox PROFILE: serves one request described by a CGI profile file.
// tallibox --worker FD: serves one request after another for tallibox-server.
#include <sys/stat.h>

#include "app/program_main.hpp"
#include "routes/standard_routes.hpp"

int main(int argc, char** argv) {
  umask(077);  // payroll data: no file of a site is open to other users
  return tallibox::ProgramMain(argc, argv, tallibox::StandardRoutes());
}
