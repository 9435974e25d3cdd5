/*
 * Builds the HTTP reply for one site file from its SiteFile record and the request's conditional
 * and range headers. The security and cache headers go on first. Export files get a download name
 * and skip validation, while other files may end early with 304. The body is either the cached
 * text or a freshly opened file, and a byte range from ParseRange turns it into a 206 or refuses
 * it with 416.
 */
#include "server/site_file_reply.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include "cgi/response.hpp"
#include "server/request_rules.hpp"

namespace tallibox::server {
namespace http = boost::beast::http;

namespace {

constexpr std::string_view kWeakEtagPrefix = "W/";

// Compares each comma-separated entry of If-None-Match, with spaces trimmed and any "W/" dropped,
// against the file's tag: `W/"ff-10", "x"` matches `"ff-10"`, and "*" matches any file.
bool MatchesEtag(std::string_view header, std::string_view etag) {
  while (!header.empty()) {
    const std::size_t comma = std::min(header.find(','), header.size());
    std::string_view tag = header.substr(0, comma);
    header.remove_prefix(std::min(comma + 1, header.size()));
    while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
    while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
    if (tag.starts_with(kWeakEtagPrefix)) tag.remove_prefix(kWeakEtagPrefix.size());
    if (tag == "*" || tag == etag) return true;
  }
  return false;
}

}  // namespace

Reply SiteFileReply(const SiteFile* file, const SiteFileRequest& request) {
  if (!file) return ErrorReply(404, "There is no such file.");
  Reply reply;
  Response& res = reply.message;
  res.set(http::field::cache_control, file->cacheControl);
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Referrer-Policy", kReferrerPolicy);
  if (!file->contentSecurityPolicy.empty()) {
    res.set("Content-Security-Policy", file->contentSecurityPolicy);
  }
  if (file->exportFile) {
    res.set(http::field::content_disposition,
            "attachment; filename=\"" + file->path.filename().string() + "\"");
  } else {
    res.set(http::field::etag, file->etag);
    res.set(http::field::last_modified, file->lastModified);
    // If-None-Match, when present, decides alone; otherwise If-Modified-Since must equal the
    // stored date text exactly, and an earlier or later date does not count.
    const bool unchanged = request.ifNoneMatch.empty()
                               ? request.ifModifiedSince == file->lastModified
                               : MatchesEtag(request.ifNoneMatch, file->etag);
    if (unchanged) {
      SetStatus(res, 304);
      return reply;
    }
  }
  res.set(http::field::content_type, file->contentType);
  res.set(http::field::accept_ranges, "bytes");

  SliceBody::value_type body;
  std::uint64_t size = file->size;
  if (file->content) {
    body.text = file->content;
  } else {
    auto handle = std::make_shared<FileHandle>(open(file->path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (handle->fd < 0 || fstat(handle->fd, &info) != 0) {
      return ErrorReply(404, "There is no such file.");
    }
    // The size comes from the opened file itself, so the length and the range limits fit what will
    // actually be read.
    size = static_cast<std::uint64_t>(info.st_size);
    body.file = std::move(handle);
  }
  ByteRange range = request.range.empty() ? ByteRange{} : ParseRange(request.range, size);
  if (range.kind != ByteRange::Kind::Whole && !request.ifRange.empty() &&
      request.ifRange != file->etag && request.ifRange != file->lastModified) {
    range = ByteRange{};  // the browser's copy is of another version: it gets this one whole
  }
  if (range.kind == ByteRange::Kind::Unsatisfiable) {
    Reply refused = ErrorReply(416, "The range lies beyond the file.");
    refused.message.set(http::field::content_range, "bytes */" + std::to_string(size));
    return refused;
  }
  if (range.kind == ByteRange::Kind::Part) {
    SetStatus(res, 206);
    res.set(http::field::content_range, "bytes " + std::to_string(range.first) + "-" +
                                             std::to_string(range.last) + "/" + std::to_string(size));
    body.offset = range.first;
    // Both ends count: first 100 and last 199 give 100 bytes and "bytes 100-199/1000" for a
    // 1000-byte file.
    body.length = range.last - range.first + 1;
  } else {
    SetStatus(res, 200);
    body.length = size;
  }
  res.content_length(body.length);
  res.body() = std::move(body);
  return reply;
}

}  // namespace tallibox::server
