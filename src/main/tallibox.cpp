// tallibox PROFILE: serves one request described by a CGI profile file.
#include <sys/stat.h>

#include <string>

#include "app/dispatch.hpp"
#include "routes/standard_routes.hpp"
#include "app/request.hpp"
#include "cgi/response.hpp"

int main(int argc, char** argv) {
  umask(077);  // payroll data: no file of a site is open to other users
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  const tallibox::Routes routes = tallibox::StandardRoutes();
  tallibox::Request request;
  return tallibox::RunRequest(request, commandLine,
                              [&] { tallibox::RunApplication(request, routes); });
}
