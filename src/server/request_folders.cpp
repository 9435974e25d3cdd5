#include "server/request_folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace tallibox::server {
namespace fs = std::filesystem;

namespace {

// A directory (not a link to one) that belongs to this user.
bool IsOwnDirectory(const fs::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

}  // namespace

RequestFolders::RequestFolders(fs::path root) : root_(std::move(root)) {
  if (mkdir(root_.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create the request folder " + root_.string());
  }
  // Something already there must be our own directory: a link or another user's folder could
  // lead the files of requests (and the clearing below) elsewhere.
  if (!IsOwnDirectory(root_)) {
    throw std::runtime_error(root_.string() + " is not a folder of this user's");
  }
  if (chmod(root_.c_str(), 0700) != 0) {
    throw std::runtime_error("cannot make " + root_.string() + " private");
  }
  // remove_all removes links themselves, never what they lead to.
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(root_, ec)) {
    std::error_code removeError;
    fs::remove_all(entry.path(), removeError);
  }
}

RequestFolders::~RequestFolders() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

fs::path PrivateFolderFor(const fs::path& site, const std::string& host, int port) {
  std::string name = "tallibox-server-";
  for (const char c : host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-';
    name += plain ? c : '_';
  }
  name += "-" + std::to_string(port);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && fs::path(runtime).is_absolute() && IsOwnDirectory(runtime)) {
    return fs::path(runtime) / name;
  }
  return fs::absolute(site) / name;
}

RequestFolder::RequestFolder(const RequestFolders& folders) {
  std::string pattern = (folders.Root() / "request-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a request folder");
  path_ = pattern;
}

RequestFolder::~RequestFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace tallibox::server
