// tallibox-server --site SITE [--listen HOST:PORT] [--program PATH] [--time-limit SECONDS]
//                 [--programs-at-once N] [--program-queue N] [--workers N]
//                 [--worker-requests N] [--worker-memory MB] [--connections-per-client N]
//                 [--max-connections N] [--head-time-limit SECONDS] [--body-time-limit SECONDS]
//                 [--keep-alive SECONDS] [--threads N] [--upgrade]
//                 [--tls-cert FILE --tls-key FILE [--redirect-http HOST:PORT]]
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "db/schema.hpp"
#include "server/server.hpp"
#include "site/site_maintenance.hpp"
#include "site/site_tool.hpp"

namespace {

int Usage() {
  std::cerr << "usage: tallibox-server --site SITE [--listen 127.0.0.1:8080] [--program PATH]\n"
               "                       [--time-limit SECONDS] [--programs-at-once N] [--program-queue N]\n"
               "                       [--workers N] [--worker-requests N] [--worker-memory MB]\n"
               "                       [--connections-per-client N] [--max-connections N]\n"
               "                       [--head-time-limit SECONDS] [--body-time-limit SECONDS]\n"
               "                       [--keep-alive SECONDS] [--threads N] [--upgrade]\n"
               "                       [--tls-cert FILE --tls-key FILE [--redirect-http HOST:PORT]]\n";
  return 2;
}

bool ParseNumber(const std::string& text, int& number) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  number = std::stoi(text);
  return true;
}

// "HOST:PORT" ("[v6]:PORT" for IPv6).
bool ParseAddress(const std::string& text, std::string& host, int& port) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || !ParseNumber(text.substr(colon + 1), port) || port > 65535) {
    return false;
  }
  host = text.substr(0, colon);
  return true;
}

// A server started on a database of another schema version would answer every page with the
// upgrade page: it refuses to start instead, naming the command that upgrades the database, or
// with --upgrade upgrades it first (after a backup), as that command does. Returns the exit
// status of a refusal, or 0 to go on.
int CheckSchemaVersion(const std::string& site, bool upgrade) {
  tallibox::SiteData data;
  try {
    data = tallibox::LocateSite(site);
  } catch (const tallibox::SiteToolError&) {
    return 0;  // the server names a missing site itself
  }
  std::error_code ec;
  if (!std::filesystem::exists(data.databaseFile, ec)) return 0;
  const int version = tallibox::SiteSchemaVersion(site);
  if (version == tallibox::kSchemaVersion) return 0;
  if (upgrade && version < tallibox::kSchemaVersion) {
    tallibox::UpgradeSite(site, std::cout);
    return 0;
  }
  std::cerr << "tallibox-server: the site's database has schema version " << version
            << " and this program needs version " << tallibox::kSchemaVersion << ": ";
  if (version < tallibox::kSchemaVersion) {
    std::cerr << "upgrade it with \"tallibox-admin upgrade " << site
              << "\" (it takes a backup first), or start the server with --upgrade\n";
  } else {
    std::cerr << "a newer build upgraded it; run that build's server\n";
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  tallibox::server::ServerOptions options;
  bool upgrade = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    int number = 0;
    if (args[i] == "--upgrade") {
      upgrade = true;
    } else if (args[i] == "--site" && hasValue) {
      options.site = args[++i];
    } else if (args[i] == "--listen" && hasValue) {
      if (!ParseAddress(args[++i], options.host, options.port)) return Usage();
    } else if (args[i] == "--redirect-http" && hasValue) {
      if (!ParseAddress(args[++i], options.redirectHost, options.redirectPort)) return Usage();
    } else if (args[i] == "--tls-cert" && hasValue) {
      options.tlsCertificate = args[++i];
    } else if (args[i] == "--tls-key" && hasValue) {
      options.tlsKey = args[++i];
    } else if (args[i] == "--program" && hasValue) {
      options.program = args[++i];
    } else if (args[i] == "--time-limit" && hasValue && ParseNumber(args[i + 1], number) && number > 0) {
      options.programTimeLimit = std::chrono::seconds(number);
      ++i;
    } else if (args[i] == "--programs-at-once" && hasValue && ParseNumber(args[i + 1], number) &&
               number > 0) {
      options.programsAtOnce = static_cast<std::size_t>(number);
      ++i;
    } else if (args[i] == "--program-queue" && hasValue && ParseNumber(args[i + 1], number)) {
      options.programQueue = static_cast<std::size_t>(number);
      ++i;
    } else if (args[i] == "--workers" && hasValue && ParseNumber(args[i + 1], number)) {
      options.workers = static_cast<std::size_t>(number);
      ++i;
    } else if (args[i] == "--worker-requests" && hasValue && ParseNumber(args[i + 1], number) &&
               number > 0) {
      options.workerLimits.requests = static_cast<std::size_t>(number);
      ++i;
    } else if (args[i] == "--worker-memory" && hasValue && ParseNumber(args[i + 1], number) &&
               number > 0 && number <= 1 << 20) {
      options.workerLimits.memoryBytes = static_cast<std::size_t>(number) << 20;
      ++i;
    } else if (args[i] == "--connections-per-client" && hasValue && ParseNumber(args[i + 1], number) &&
               number > 0) {
      options.connectionsPerClient = static_cast<std::size_t>(number);
      ++i;
    } else if (args[i] == "--max-connections" && hasValue && ParseNumber(args[i + 1], number) &&
               number > 0) {
      options.maxConnections = static_cast<std::size_t>(number);
      ++i;
    } else if (args[i] == "--head-time-limit" && hasValue && ParseNumber(args[i + 1], number) &&
               number > 0) {
      options.headTimeLimit = std::chrono::seconds(number);
      ++i;
    } else if (args[i] == "--body-time-limit" && hasValue && ParseNumber(args[i + 1], number) &&
               number > 0) {
      options.bodyTimeLimit = std::chrono::seconds(number);
      ++i;
    } else if (args[i] == "--keep-alive" && hasValue && ParseNumber(args[i + 1], number) && number > 0) {
      options.keepAliveTimeout = std::chrono::seconds(number);
      ++i;
    } else if (args[i] == "--threads" && hasValue && ParseNumber(args[i + 1], number) && number > 0 &&
               number <= 16) {
      options.threads = number;
      ++i;
    } else {
      return Usage();
    }
  }
  if (options.site.empty()) return Usage();
  // A program of one's own (a wrapper that measures it, say) is run once per request.
  if (!options.program.empty() && options.workers.value_or(0) > 0) return Usage();
  // A certificate goes with its key; a redirect to HTTPS needs an HTTPS listener.
  if (options.tlsCertificate.empty() != options.tlsKey.empty() ||
      (options.redirectPort >= 0 && options.tlsCertificate.empty())) {
    return Usage();
  }
  try {
    if (const int refused = CheckSchemaVersion(options.site, upgrade)) return refused;
    return tallibox::server::RunServer(options);
  } catch (const std::exception& e) {
    std::cerr << "tallibox-server: " << e.what() << '\n';
    return 1;
  }
}
