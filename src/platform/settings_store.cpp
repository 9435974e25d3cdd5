/*
 * Finds the settings file: VENDRAKE_INI when it is set and not empty, otherwise XDG_CONFIG_HOME,
 * then HOME/.config, and last a relative .config, each followed by Vendrake.ini. Open loads the
 * file when it exists and otherwise returns an empty store.
 */
#include "platform/settings_store.hpp"

#include <cstdlib>
#include <filesystem>

namespace tallibox {

std::string SettingsFilePath() {
  if (const char* explicitPath = std::getenv("VENDRAKE_INI"); explicitPath && *explicitPath) {
    return explicitPath;
  }
  std::string directory;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    directory = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    directory = std::string(home) + "/.config";
  } else {
    directory = ".config";
  }
  return directory + "/Vendrake.ini";
}

SettingsStore SettingsStore::Open() { return Open(SettingsFilePath()); }

SettingsStore SettingsStore::Open(const std::string& path) {
  SettingsStore store;
  std::error_code ec;
  // An error while checking reads as a missing file, but a file that exists and cannot be read
  // makes Load throw RequestFailure.
  if (std::filesystem::exists(path, ec)) store.file_ = ProfileFile::Load(path);
  return store;
}

}  // namespace tallibox
