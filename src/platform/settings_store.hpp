// The application settings store: the INI file Vendrake.ini, named by $VENDRAKE_INI or found in
// ${XDG_CONFIG_HOME:-~/.config}. A missing file reads as a store without values.
#pragma once

#include <string>
#include <string_view>

#include "platform/profile_file.hpp"

namespace tallibox {

inline constexpr const char* kSettingsSection = "ZEL";

std::string SettingsFilePath();

class SettingsStore {
 public:
  static SettingsStore Open();
  static SettingsStore Open(const std::string& path);

  // The value of a key of section [ZEL]; the empty text when missing.
  std::string Value(std::string_view key) const { return file_.Value(kSettingsSection, key); }

 private:
  ProfileFile file_;
};

}  // namespace tallibox
