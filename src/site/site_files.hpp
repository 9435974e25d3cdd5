// The static files of a site (served under /zel/), built into the site tool.
#pragma once

#include <cstddef>
#include <vector>

namespace tallibox {

struct SiteFile {
  const char* path;  // relative to the HTML folder, "/"-separated
  const unsigned char* data;
  std::size_t size;
};

const std::vector<SiteFile>& SiteFiles();

}  // namespace tallibox
