// tallibox-admin: creates a site and sets passwords.
#include <sys/stat.h>

#include <iostream>
#include <string>
#include <vector>

#include "site/site_tool.hpp"

namespace {

int Usage() {
  std::cerr << "usage: tallibox-admin create SITE [--admin NAME] [--password PW|-] [--demo]\n"
               "       tallibox-admin set-password SITE USERNAME   (the password on standard input)\n"
               "       tallibox-admin add-administrator SITE USERNAME   (the password on standard input)\n";
  return 2;
}

std::string ReadPasswordLine() {
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  umask(077);  // payroll data: no file of a site is open to other users
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() >= 2 && args[0] == "create") {
      tallibox::CreateSiteOptions options;
      options.site = args[1];
      for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--demo") {
          options.demo = true;
        } else if (args[i] == "--admin" && i + 1 < args.size()) {
          options.adminName = args[++i];
        } else if (args[i] == "--password" && i + 1 < args.size()) {
          const std::string value = args[++i];
          options.password = value == "-" ? ReadPasswordLine() : value;
        } else {
          return Usage();
        }
      }
      const tallibox::CreatedSite site = tallibox::CreateSite(options);
      std::cout << "Created the site " << args[1] << " (settings: " << site.settingsFile << ")\n";
      for (const tallibox::SiteAccount& account : site.accounts) {
        std::cout << "  " << account.role << ": user name " << account.username << ", password "
                  << account.password << '\n';
      }
      std::cout << "Keep these passwords: they are not stored in the clear and not shown again.\n";
      return 0;
    }
    if (args.size() == 3 && args[0] == "set-password") {
      tallibox::SetSitePassword(args[1], args[2], ReadPasswordLine());
      std::cout << "Password set for " << args[2] << '\n';
      return 0;
    }
    if (args.size() == 3 && args[0] == "add-administrator") {
      tallibox::AddSiteAdministrator(args[1], args[2], ReadPasswordLine());
      std::cout << "Administrator " << args[2] << " added\n";
      return 0;
    }
    return Usage();
  } catch (const tallibox::SiteToolError& e) {
    std::cerr << "tallibox-admin: " << e.what() << '\n';
    return 1;
  }
}
