// The browser scripts of the pages. A page's script block (the text between a <SCRIPT> tag line
// and its </SCRIPT>) is put together at build time from a .block file under src/scripts and the
// .js files it names (cmake/ScriptBlocks.cmake), and written into the page line by line.
#pragma once

#include <string_view>
#include <vector>

namespace tallibox {

struct ScriptBlock {
  const char* path;       // of the .block file, relative to src/scripts, "/"-separated
  std::string_view text;  // the block's lines, each ending in LF
  // The Content-Security-Policy sources that let the block run: the SHA-256 of its text as the
  // browser reads it, of each event handler that the elements of its pages carry, and then
  // 'unsafe-hashes' when there are handlers.
  std::string_view sources;
};

const std::vector<ScriptBlock>& ScriptBlocks();

// The block of one .block file; a name that is not built in is a fault of the program.
const ScriptBlock& FindScriptBlock(std::string_view path);

}  // namespace tallibox
