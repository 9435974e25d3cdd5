// The answer to a request for a site file: the file whole or one range of it, 304 when the
// browser's copy is current, 404 when there is no such file (or it is an export file that the
// request may not have).
#pragma once

#include "server/replies.hpp"
#include "server/routing.hpp"
#include "server/static_files.hpp"

namespace tallibox::server {

// `file`: the file the request names, or null when it is not to be sent.
Reply SiteFileReply(const SiteFile* file, const SiteFileRequest& request);

}  // namespace tallibox::server
