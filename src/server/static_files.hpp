// The site files under /zel/: which file a URL path names, and how it is sent.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace tallibox::server {

// The file under `htmlDirectory` that `relative` (the decoded URL path after "/zel/") names, or
// none: no way out of the folder, no hidden files, no backslashes or control characters, only
// regular files.
std::optional<std::filesystem::path> ResolveSiteFile(const std::filesystem::path& htmlDirectory,
                                                     std::string_view relative);

std::string ContentTypeFor(const std::filesystem::path& file);
// Images and the like are cached for a day; pages are checked each time.
std::string CacheControlFor(const std::filesystem::path& file);
// Export files hold payroll data.
bool IsExportFile(const std::filesystem::path& file);

// The Content-Security-Policy of a site page: its own <script> and <style> elements run, by the
// hashes of their texts; no other inline script or style.
std::string SitePagePolicy(std::string_view html);

// A site file as the server sends it.
struct SiteFile {
  std::filesystem::path path;  // the real path, inside the folder
  std::string contentType;
  std::string cacheControl;
  std::string etag;          // size and modification time
  std::string lastModified;  // an HTTP date
  bool exportFile = false;
  // HTML pages: SitePagePolicy of the content; when the page is too big to be read into memory,
  // the policy that lets no inline script or style run.
  std::string contentSecurityPolicy;
  std::uint64_t size = 0;
  // Small files other than exports are kept in memory; the others are read at each request.
  std::shared_ptr<const std::string> content;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t modifiedNs = 0;
};

// The site files under one folder, looked up by the path after "/zel/". A file found once is
// checked again with one stat at each request: changed or gone, it is looked up anew.
class SiteFiles {
 public:
  explicit SiteFiles(std::filesystem::path htmlDirectory, std::size_t fileLimit = 1u << 20,
                     std::size_t memoryLimit = 32u << 20);
  std::shared_ptr<const SiteFile> Find(std::string_view relative);

 private:
  std::filesystem::path html_;
  std::size_t fileLimit_;
  std::size_t memoryLimit_;
  std::shared_mutex mutex_;
  std::map<std::string, std::shared_ptr<const SiteFile>, std::less<>> files_;
  std::size_t memoryUsed_ = 0;
};

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string HttpDate(std::int64_t secondsSinceEpoch);

}  // namespace tallibox::server
