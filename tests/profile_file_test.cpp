/*
 * Checks ProfileFile, which parses sectioned name=value text, and ReadSiteSettings, which turns a
 * settings store into site directories. Each value case parses its own text and looks up one
 * section and key. Longer tests check where a value and a section's name list are cut, and that
 * loading a missing file throws. The site cases rewrite one settings file per case, read it
 * through SettingsStore::Open, then try a file that does not exist.
 */
#include "platform/profile_file.hpp"

#include <gtest/gtest.h>

#include "app/settings.hpp"
#include "platform/settings_store.hpp"
#include "support/harness.hpp"

namespace tallibox {
namespace {

// An empty expected value stands both for a key not found and for one with nothing after its "=";
// these cases do not tell them apart.
struct ValueCase {
  const char* text;
  const char* section;
  const char* key;
  std::string expected;
};

TEST(ProfileFile, ReadsValuesAsTheWindowsRoutineDoes) {
  const std::vector<ValueCase> cases = {
      ValueCase{"[CGI]\nReferer=http://x/\n", "CGI", "Referer", "http://x/"},
      ValueCase{"[cgi]\nREFERER=a\n", "CGI", "referer", "a"},                 // case of names
      ValueCase{"  [ CGI ]  \n  Logical Path  =  /menu/1  \n", "CGI", "Logical Path", "/menu/1"},
      ValueCase{"[CGI]\r\nA=1\r\nB=2\r\n", "CGI", "B", "2"},                    // CR LF lines
      ValueCase{"[S]\nK=\"quoted value\"\n", "S", "K", "quoted value"},
      ValueCase{"[S]\nK='single'\n", "S", "K", "single"},
      ValueCase{"[S]\nK=\"\"twice\"\"\n", "S", "K", "\"twice\""},           // one pair only
      ValueCase{"[S]\nK=\"open\n", "S", "K", "\"open"},                      // no closing quote
      ValueCase{"[S]\nK=\"mixed'\n", "S", "K", "\"mixed'"},
      ValueCase{"[S]\nK=a=b\n", "S", "K", "a=b"},                            // first "=" splits
      ValueCase{"[S]\nK=first\nK=second\n", "S", "K", "first"},
      ValueCase{"[S]\n;K=commented\n", "S", "K", ""},
      ValueCase{"[S]\nK=1\n", "S", "Missing", ""},
      ValueCase{"[S]\nK=1\n", "Missing", "K", ""},
      ValueCase{"K=before any section\n[S]\n", "S", "K", ""},
      ValueCase{"[S]\nno equals sign\nK=1\n", "S", "no equals sign", ""},
      ValueCase{"[A]\nK=1\n[B]\nK=2\n", "B", "K", "2"},
      ValueCase{"[S]\nK=1\nk=2\n", "S", "k", "1"},  // names differing in case are one name
      ValueCase{"[S]\nK=\t tabbed \t\n", "S", "K", "tabbed"},
  };
  for (const ValueCase& c : cases) {
    EXPECT_EQ(ProfileFile::Parse(c.text).Value(c.section, c.key), c.expected) << c.text;
  }
}

TEST(ProfileFile, CutsValuesToTheBuffer) {
  const std::string longValue(5000, 'x');
  const ProfileFile f = ProfileFile::Parse("[S]\nK=" + longValue + "\n");
  // Of 5000 characters only the first 4095 come back, with nothing to show that the value was cut.
  EXPECT_EQ(f.Value("S", "K"), std::string(4095, 'x'));
}

TEST(ProfileFile, ListsKeyNamesInFileOrder) {
  const ProfileFile f = ProfileFile::Parse("[S]\nZeta=1\nalpha=2\nMid=3\n[T]\nOther=4\n");
  // An empty key asks for the section's key names: each in file order and original case, ended by
  // a NUL, here 4+1+5+1+3+1 = 15 characters, so the length is given for the embedded NULs to
  // count. "s" still finds "[S]", and "[T]"'s key stays out.
  EXPECT_EQ(f.Value("s", ""), std::string("Zeta\0alpha\0Mid\0", 15));
  EXPECT_EQ(f.KeyList("Missing"), "");
}

TEST(ProfileFile, CutsALongKeyListLikeTheRoutine) {
  // 500 names of 9 characters take 5000 characters with their NULs: the list keeps 4094.
  std::string text = "[S]\n";
  for (int i = 0; i < 500; ++i) text += "Name" + std::to_string(10000 + i) + "=v\n";
  const std::string list = ProfileFile::Parse(text).KeyList("S");
  // 4094 is 409 whole names with their NULs (4090) plus the first 4 characters of the 410th, so
  // the cut falls inside a name.
  ASSERT_EQ(list.size(), 4094u);
  EXPECT_EQ(list.substr(0, 10), std::string("Name10000\0", 10));
}

TEST(ProfileFile, LoadFailsForAMissingFile) {
  // Unlike SettingsStore::Open further down, which gives defaults for a missing file, Load throws.
  EXPECT_THROW(ProfileFile::Load("/nonexistent/profile.ini"), std::exception);
}

struct CgiDirectoryCase {
  std::string value;
  std::string expected;
};

TEST(SiteSettings, DerivesDirectoriesFromTheStore) {
  const std::vector<CgiDirectoryCase> cases = {
      {"C:\\WebSite\\cgi-win", "cgi-win"},
      {"cgi-bin", "cgi-bin"},
      {"/srv/tallibox/cgi-bin", "cgi-bin"},
      {"C:\\WebSite\\cgi-win\\", ""},  // every URL then begins "//Tallibox.exe"
      {"", ""},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    test::WriteFile(dir / "Vendrake.ini", "[ZEL]\nDatabase=/srv/db\nHTML=/srv/html\nCGI-WIN=" +
                                              c.value + "\n");
    const SiteSettings s = ReadSiteSettings(SettingsStore::Open((dir / "Vendrake.ini").string()));
    // The CGI directory is the text after the last slash or backslash, so a trailing separator
    // leaves it empty.
    EXPECT_EQ(s.CgiDirectory, c.expected) << c.value;
    EXPECT_EQ(s.DatabaseDirectory, "/srv/db/");
    EXPECT_EQ(s.HtmlDirectory, "/srv/html/");
  }
  // A missing settings file does not throw; the database directory becomes a lone "/", as if the
  // empty setting were given the trailing slash that "/srv/db" gets.
  const SiteSettings missing = ReadSiteSettings(SettingsStore::Open((dir / "none.ini").string()));
  EXPECT_EQ(missing.DatabaseDirectory, "/");
  EXPECT_EQ(missing.CgiDirectory, "");
}

}  // namespace
}  // namespace tallibox
