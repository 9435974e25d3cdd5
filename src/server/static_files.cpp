/*
 * Maps /zel/ paths to files in the site's HTML folder and keeps a shared table of what it learned
 * about each one. Find checks a cached entry with one stat under a shared lock. Otherwise it
 * resolves the path, takes size, identity, dates and ETag from the opened file, loads small
 * non-export files into memory and, for HTML, derives a Content-Security-Policy from the inline
 * script and style texts. The entry is then replaced under an exclusive lock, within a count cap
 * and a memory budget.
 */
#include "server/static_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

#include "cgi/response.hpp"
#include "platform/profile_file.hpp"

namespace tallibox::server {
namespace fs = std::filesystem;

namespace {

// Only ASCII letters are lowered, so "PHOTO.JPG" gives ".jpg"; a file without an extension gives
// an empty string.
std::string LowerExtension(const fs::path& file) {
  std::string ext = file.extension().string();
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

// Where `pattern` (lower case) begins in `text` from `from` on, letters matched without regard
// to case.
std::size_t FindIgnoringCase(std::string_view text, std::string_view pattern, std::size_t from) {
  for (std::size_t at = from; at + pattern.size() <= text.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; same && i < pattern.size(); ++i) {
      char c = text[at + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == pattern[i];
    }
    if (same) return at;
  }
  return std::string_view::npos;
}

// The hash sources of the texts of the page's `element` elements ("script" or "style").
std::string ElementSources(std::string_view html, std::string_view element) {
  const std::string open = "<" + std::string(element);
  const std::string close = "</" + std::string(element);
  std::string sources;
  std::size_t at = 0;
  // A match counts only when "<script" (in any case) is followed by '>', whitespace or the end of
  // the text. The element's text runs from its tag's '>' to the next closing tag, or to the end of
  // the page when none follows. Each text's HashSource is joined to the others by a space.
  while ((at = FindIgnoringCase(html, open, at)) != std::string_view::npos) {
    at += open.size();
    if (at < html.size() && html[at] != '>' && html[at] != ' ' && html[at] != '\t' &&
        html[at] != '\r' && html[at] != '\n') {
      continue;  // another element whose name begins the same way
    }
    const std::size_t tagEnd = html.find('>', at);
    if (tagEnd == std::string_view::npos) break;
    const std::size_t end = FindIgnoringCase(html, close, tagEnd + 1);
    const std::size_t textEnd = end == std::string_view::npos ? html.size() : end;
    if (!sources.empty()) sources += ' ';
    sources += HashSource(html.substr(tagEnd + 1, textEnd - tagEnd - 1));
    at = textEnd;
  }
  return sources;
}

}  // namespace

std::string SitePagePolicy(std::string_view html) {
  return ContentSecurityPolicy(ElementSources(html, "script"), ElementSources(html, "style"));
}

std::optional<fs::path> ResolveSiteFile(const fs::path& htmlDirectory, std::string_view relative) {
  fs::path path = htmlDirectory;
  std::size_t start = 0;
  // Each segment between slashes is checked, and `<=` lets the last one after the final slash be
  // checked too. An empty path, a trailing slash or "a//b" therefore all give no file.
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
  // The real path must begin with every component of the real folder, so a symlink that resolves
  // elsewhere is refused.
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
      {".txt", "text/plain; charset=utf-8"}, {".csv", "text/csv; charset=utf-8"},
  };
  const auto it = types.find(LowerExtension(file));
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::string CacheControlFor(const fs::path& file) {
  const std::string type = ContentTypeFor(file);
  // Images are tested first; .csv maps to text/csv, so export files always reach the second test.
  if (type.rfind("image/", 0) == 0) return "public, max-age=86400";
  if (IsExportFile(file)) return "private, no-store";
  return "no-cache";
}

bool IsExportFile(const fs::path& file) { return LowerExtension(file) == ".csv"; }

std::string HttpDate(std::int64_t secondsSinceEpoch) {
  const std::time_t when = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

namespace {

// Seconds and nanoseconds go into one number, so a change within the same second still counts.
std::int64_t ModifiedNs(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// Device, inode, size and nanosecond modification time must all agree, so a replaced or rewritten
// file gets a new entry.
bool SameFile(const SiteFile& file, const struct stat& info) {
  return file.device == info.st_dev && file.inode == info.st_ino &&
         file.size == static_cast<std::uint64_t>(info.st_size) && file.modifiedNs == ModifiedNs(info);
}

}  // namespace

SiteFiles::SiteFiles(fs::path htmlDirectory, std::size_t fileLimit, std::size_t memoryLimit)
    : html_(std::move(htmlDirectory)), fileLimit_(fileLimit), memoryLimit_(memoryLimit) {}

std::shared_ptr<const SiteFile> SiteFiles::Find(std::string_view relative) {
  struct stat now {};
  // The stat runs before the lock is taken, so no lock is held during disk access on the fast
  // path.
  const bool exists = stat((html_ / relative).c_str(), &now) == 0;
  {
    std::shared_lock lock(mutex_);
    const auto it = files_.find(relative);
    if (it != files_.end() && exists && SameFile(*it->second, now)) return it->second;
  }

  auto file = std::make_shared<SiteFile>();
  const auto real = exists ? ResolveSiteFile(html_, relative) : std::nullopt;
  bool found = false;
  if (real) {
    const int fd = open(real->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      found = true;
      file->path = *real;
      file->contentType = ContentTypeFor(*real);
      file->cacheControl = CacheControlFor(*real);
      file->exportFile = IsExportFile(*real);
      file->size = static_cast<std::uint64_t>(info.st_size);
      file->device = info.st_dev;
      file->inode = info.st_ino;
      file->modifiedNs = ModifiedNs(info);
      file->lastModified = HttpDate(info.st_mtim.tv_sec);
      char etag[64];
      // Size and nanosecond time are written in hex: a 4096-byte file with modifiedNs 16 gets
      // "1000-10" in quotes.
      std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(file->size),
                    static_cast<unsigned long long>(file->modifiedNs));
      file->etag = etag;
      if (!file->exportFile && file->size <= fileLimit_) {
        auto content = std::make_shared<std::string>(file->size, '\0');
        std::size_t done = 0;
        // pread loops until the whole size is read; a short read or an error leaves the file
        // uncached, to be sent from disk.
        while (done < content->size()) {
          const ssize_t n = pread(fd, content->data() + done, content->size() - done,
                                  static_cast<off_t>(done));
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
        if (done == content->size()) file->content = std::move(content);
      }
      if (file->contentType.rfind("text/html", 0) == 0) {
        // An HTML file not held in memory is scanned as empty, so its policy allows no inline
        // script or style.
        file->contentSecurityPolicy = SitePagePolicy(file->content ? *file->content : "");
      }
    }
    if (fd >= 0) close(fd);
  }

  std::unique_lock lock(mutex_);
  const auto it = files_.find(relative);
  // Any old entry for this path is dropped and its bytes returned to the budget, so a file that
  // has vanished also leaves the table.
  if (it != files_.end()) {
    if (it->second->content) memoryUsed_ -= it->second->content->size();
    files_.erase(it);
  }
  if (!found) return nullptr;
  // Links inside the folder could give one file endless names: the table stays bounded.
  if (files_.size() >= 10000) {
    // At 10000 entries the whole table is forgotten at once, not just the oldest entries.
    files_.clear();
    memoryUsed_ = 0;
  }
  // A file that does not fit in memory beside the others is read from disk each time.
  if (file->content && memoryUsed_ + file->content->size() > memoryLimit_) file->content.reset();
  if (file->content) memoryUsed_ += file->content->size();
  files_.emplace(std::string(relative), file);
  return file;
}

}  // namespace tallibox::server
