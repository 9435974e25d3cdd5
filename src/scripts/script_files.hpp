// The browser scripts of the pages: the .js files under src/scripts, built into the program at
// build time and written into the pages line by line.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tallibox {

struct ScriptFile {
  const char* path;  // relative to src/scripts, "/"-separated
  const unsigned char* data;
  std::size_t size;
};

const std::vector<ScriptFile>& ScriptFiles();

// The text of one script file; a name that is not built in is a fault of the program.
std::string_view ScriptText(std::string_view path);

}  // namespace tallibox
