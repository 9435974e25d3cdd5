/*
 * Finds a built-in script by its exact path and returns a view of its built-in bytes. An unknown
 * path throws logic_error.
 */
#include "scripts/script_files.hpp"

#include <stdexcept>
#include <string>

namespace tallibox {

std::string_view ScriptText(std::string_view path) {
  for (const ScriptFile& file : ScriptFiles()) {
    if (path == file.path) return {reinterpret_cast<const char*>(file.data), file.size};
  }
  throw std::logic_error("no built-in script " + std::string(path));
}

}  // namespace tallibox
