// The site files under /zel/: which file a URL path names, and how it is sent.
#pragma once

#include <filesystem>
#include <optional>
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

}  // namespace tallibox::server
