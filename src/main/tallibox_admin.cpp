// tallibox-admin: creates a site, sets passwords, fills a site with generated records, and keeps a
// site over the years: upgrades, backups, restores and checks.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "site/site_generator.hpp"
#include "site/site_maintenance.hpp"
#include "site/site_tool.hpp"

namespace {

// Prints the command summary to standard error and returns 2. Both main and Generate return that
// value, so any command line they do not recognise exits with status 2, apart from the status 1 of
// a failed command.
int Usage() {
  std::cerr << "usage: tallibox-admin create SITE [--database URI] [--admin NAME] [--password PW|-] [--demo]\n"
               "       tallibox-admin set-password SITE USERNAME   (the password on standard input)\n"
               "       tallibox-admin add-administrator SITE USERNAME   (the password on standard input)\n"
               "       tallibox-admin generate SITE --employees N --weeks W [--password PW|-]\n"
               "       tallibox-admin upgrade SITE   (takes a backup of the database first)\n"
               "       tallibox-admin backup SITE FILE\n"
               "       tallibox-admin restore SITE FILE   (into an empty folder or a stopped site)\n"
               "       tallibox-admin check SITE\n"
               "       tallibox-admin copy-database SITE URI   (a stopped site's database into an empty\n"
               "                                                PostgreSQL database, then the site uses it)\n";
  return 2;
}

// Reads one line from standard input and drops a trailing carriage return, so a password piped
// with CRLF line endings does not gain a '\r'. At end of input the result is empty.
std::string ReadPasswordLine() {
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A whole number of at least 1, or 0 when the text is not one.
int Count(const std::string& text) {
  // Nine digits at most keep the value below 1,000,000,000, inside int, so std::stoi cannot throw
  // out_of_range. "0" passes this test and yields 0, the same as "12a" or "".
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  return std::stoi(text);
}

// main calls this only with at least two arguments, so args[1] is the site. Options are read in
// pairs. An unknown option, or one without its value, ends in Usage. A repeated option keeps its
// last value.
int Generate(const std::vector<std::string>& args) {
  tallibox::GenerateSiteOptions options;
  options.site = args[1];
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--employees" && i + 1 < args.size()) {
      options.employees = Count(args[++i]);
    } else if (args[i] == "--weeks" && i + 1 < args.size()) {
      options.weeks = Count(args[++i]);
    } else if (args[i] == "--password" && i + 1 < args.size()) {
      const std::string value = args[++i];
      // A literal "-" reads the password from standard input instead of taking it from the
      // argument.
      options.password = value == "-" ? ReadPasswordLine() : value;
    } else {
      return Usage();
    }
  }
  // Count returns 0 for a missing option, for "0" and for malformed text alike, so this one test
  // rejects all three.
  if (options.employees == 0 || options.weeks == 0) return Usage();
  const auto start = std::chrono::steady_clock::now();
  const auto seconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // The callback receives the weeks done and the total. The leading '\r' returns to the start of
  // the line, so each report overwrites the one before on a terminal.
  const tallibox::GeneratedSite site =
      tallibox::GenerateSiteData(options, [&](int done, int weeks) {
        std::fprintf(stderr, "\rgenerating: %d of %d weeks, %.0f s", done, weeks, seconds());
        std::fflush(stderr);
      });
  // Ends the progress line, so the summary starts on a fresh line.
  std::fprintf(stderr, "\n");
  std::cout << "Generated " << options.employees << " employees (" << site.firstUsername << " to "
            << site.lastUsername << ", a manager first in every ten), " << site.timesheets
            << " timesheets and " << site.expenseReports << " expense reports in "
            << static_cast<int>(seconds()) << " s\n";
  // The optional is set only when --password was given, even when "-" read an empty line.
  // Otherwise the password came from the generator and this is the only place it is printed.
  if (!options.password) {
    std::cout << "  Their password: " << site.password << '\n'
              << "Keep this password: it is not stored in the clear and not shown again.\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Set before any site call below, so every file and folder those calls create gets no group or
  // other bits.
  umask(077);  // payroll data: no file of a site is open to other users
  // The program name is left out, so args[0] is the command and args[1] the site.
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // Commands that take options check for at least two arguments. The others check for an exact
    // count, so an extra argument falls through to Usage.
    if (args.size() >= 2 && args[0] == "create") {
      tallibox::CreateSiteOptions options;
      options.site = args[1];
      for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--demo") {
          options.demo = true;
        } else if (args[i] == "--admin" && i + 1 < args.size()) {
          options.adminName = args[++i];
        } else if (args[i] == "--database" && i + 1 < args.size()) {
          options.database = args[++i];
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
    // The password comes from standard input rather than from an argument.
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
    if (args.size() >= 2 && args[0] == "generate") return Generate(args);
    if (args.size() == 2 && args[0] == "upgrade") {
      tallibox::UpgradeSite(args[1], std::cout);
      return 0;
    }
    if (args.size() == 3 && args[0] == "backup") {
      tallibox::BackupSite(args[1], args[2], std::cout);
      return 0;
    }
    if (args.size() == 3 && args[0] == "restore") {
      tallibox::RestoreSite(args[1], args[2], std::cout);
      return 0;
    }
    if (args.size() == 3 && args[0] == "copy-database") {
      tallibox::CopySiteDatabase(args[1], args[2], std::cout);
      return 0;
    }
    // Any nonzero result from CheckSite becomes exit status 1.
    if (args.size() == 2 && args[0] == "check") return tallibox::CheckSite(args[1], std::cout) == 0 ? 0 : 1;
    return Usage();
  } catch (const std::exception& e) {
    std::cerr << "tallibox-admin: " << e.what() << '\n';
    return 1;
  }
}
