/*
 * Finds a built-in script block by comparing whole paths one block at a time. An unknown path
 * throws logic_error.
 */
#include "scripts/script_blocks.hpp"

#include <stdexcept>
#include <string>

namespace tallibox {

const ScriptBlock& FindScriptBlock(std::string_view path) {
  for (const ScriptBlock& block : ScriptBlocks()) {
    if (path == block.path) return block;
  }
  throw std::logic_error("no built-in script block " + std::string(path));
}

}  // namespace tallibox
