// Where the server keeps each request's files (the profile, the body, form values, the output):
// one folder per request, all inside one private folder of the server's own.
#pragma once

#include <filesystem>
#include <string>

namespace tallibox::server {

// The private folder: a directory of this user's, mode 0700, not a link. A starting server
// empties it, so that the folders of a server that was killed (passwords among their files)
// do not stay; a stopping server removes it.
class RequestFolders {
 public:
  // Throws when `root` exists but is not a directory of this user's.
  explicit RequestFolders(std::filesystem::path root);
  ~RequestFolders();
  RequestFolders(const RequestFolders&) = delete;
  RequestFolders& operator=(const RequestFolders&) = delete;

  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// The private folder of a server on this address (one listener per address, so one server per
// folder), inside a folder that only the site's user can create in, so that nobody else can
// take its name first: `$XDG_RUNTIME_DIR` when it is set (an absolute path to a directory of
// this user's), else the site's own folder `site`.
std::filesystem::path PrivateFolderFor(const std::filesystem::path& site, const std::string& host,
                                       int port);

// One request's folder inside the private folder, removed with everything in it.
class RequestFolder {
 public:
  explicit RequestFolder(const RequestFolders& folders);
  ~RequestFolder();
  RequestFolder(const RequestFolder&) = delete;
  RequestFolder& operator=(const RequestFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tallibox::server
