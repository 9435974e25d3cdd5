#include "server/static_files.hpp"

#include <map>

#include "platform/profile_file.hpp"

namespace tallibox::server {
namespace fs = std::filesystem;

namespace {

std::string LowerExtension(const fs::path& file) {
  std::string ext = file.extension().string();
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

}  // namespace

std::optional<fs::path> ResolveSiteFile(const fs::path& htmlDirectory, std::string_view relative) {
  fs::path path = htmlDirectory;
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t slash = std::min(relative.find('/', start), relative.size());
    const std::string_view segment = relative.substr(start, slash - start);
    if (segment.empty() || segment.front() == '.') return std::nullopt;
    for (const char c : segment) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') return std::nullopt;
    }
    path /= std::string(segment);
    start = slash + 1;
  }
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  // A link inside the folder must not lead out of it.
  const fs::path root = fs::canonical(htmlDirectory, ec);
  const fs::path real = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  const auto [rootEnd, realAt] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (rootEnd != root.end()) return std::nullopt;
  return real;
}

std::string ContentTypeFor(const fs::path& file) {
  static const std::map<std::string, std::string> types = {
      {".gif", "image/gif"},          {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},        {".png", "image/png"},
      {".ico", "image/x-icon"},       {".svg", "image/svg+xml"},
      {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".js", "text/javascript; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"}, {".csv", "text/csv"},
  };
  const auto it = types.find(LowerExtension(file));
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::string CacheControlFor(const fs::path& file) {
  const std::string type = ContentTypeFor(file);
  if (type.rfind("image/", 0) == 0) return "public, max-age=86400";
  if (IsExportFile(file)) return "private, no-store";
  return "no-cache";
}

bool IsExportFile(const fs::path& file) { return LowerExtension(file) == ".csv"; }

}  // namespace tallibox::server
