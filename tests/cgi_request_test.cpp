/*
 * Tests how a CGI request is taken in. A profile of sections and keys is written to a temporary
 * folder, and ReadCgiRequest parses it into an Exchange. The Exchange's cgi part holds the request
 * variables, form fields, huge fields and uploads, and its output file is opened during the read.
 * The Intake fixture builds the smallest profile that reads, writes it to disk and reads it back,
 * reporting any RequestFailure as its number. The last tests call the text helpers directly,
 * without a profile.
 */
#include "cgi/cgi_request.hpp"

#include <gtest/gtest.h>

#include "cgi/exchange.hpp"
#include "platform/request_failure.hpp"
#include "platform/profile_file.hpp"
#include "support/harness.hpp"

namespace tallibox {
namespace {

using test::Profile;
using test::TempDir;
using test::WriteFile;

// Reads a profile written into a temporary folder, as the program's intake does.
class Intake : public ::testing::Test {
 protected:
  // The smallest profile that reads: a request method and an output file path inside the temporary
  // folder. Without the output file the read fails, as the last intake test shows.
  Profile Base() {
    Profile p;
    p.Set("CGI", "Request Method", "POST")
        .Set("System", "Output File", (dir / "out.txt").string());
    return p;
  }
  void Read(const Profile& p) {
    // Each call overwrites req.ini, so a test may read several profiles one after another.
    WriteFile(dir / "req.ini", p.Text());
    ReadCgiRequest(request, (dir / "req.ini").string());
  }
  // Returns the failure number, or 0 when the read succeeds. Exceptions of any other type pass
  // through to the test.
  int ReadFailure(const Profile& p) {
    try {
      Read(p);
    } catch (const RequestFailure& f) {
      return f.Number();
    }
    return 0;
  }

  // Holds the profile, the output file and any external value files that a test writes.
  TempDir dir;
  // Shared by every read in a test, so loops swap in a fresh Exchange before each case.
  Exchange request;
};

// A missing field is reported two ways: FormHasField returns false and FormValue throws
// kFailureUnknownFormField.
TEST_F(Intake, AGetWithoutFormSectionsHasNoFields) {
  Read(Base());
  EXPECT_TRUE(request.output.IsOpen());
  EXPECT_TRUE(request.cgi.FormFields.empty());
  EXPECT_FALSE(FormHasField(request.cgi, "UserID"));
  try {
    FormValue(request.cgi, "UserID");
    FAIL() << "FormValue found a field that was not sent";
  } catch (const RequestFailure& f) {
    EXPECT_EQ(f.Number(), kFailureUnknownFormField);
  }
}

TEST_F(Intake, ReadsTheRequestVariables) {
  Profile p = Base();
  p.Set("CGI", "Server Software", "srv/1")
      .Set("CGI", "Request Keep-Alive", "Yes")
      .Set("CGI", "Logical Path", "/menu/12")
      .Set("CGI", "Referer", "http://host/cgi-win/Tallibox.exe/")
      .Set("CGI", "Content Length", "1234")
      .Set("CGI", "Server Port", "65535")
      .Set("System", "GMT Offset", "-18000")
      .Set("System", "Debug Mode", "yes")
      .Set("Accept", "text/html", "Yes")
      .Set("Extra Headers", "Cookie", " session=abc ");
  Read(p);
  const CgiRequest& cgi = request.cgi;
  EXPECT_EQ(cgi.ServerSoftware, "srv/1");
  EXPECT_TRUE(cgi.RequestKeepAlive);
  EXPECT_FALSE(cgi.DebugMode);  // only an upper-case Y counts
  EXPECT_EQ(cgi.LogicalPath, "/menu/12");
  EXPECT_EQ(cgi.ContentLength, 1234);
  EXPECT_EQ(cgi.ServerPort, 65535);
  EXPECT_EQ(cgi.GmtOffset, -18000);
  ASSERT_EQ(cgi.AcceptTypes.size(), 1u);
  EXPECT_EQ(cgi.AcceptTypes[0].name, "text/html");
  // The lookup drops the blanks around " session=abc ", and the header name must match case
  // exactly.
  EXPECT_EQ(ExtraHeaderValue(cgi, "Cookie"), "session=abc");
  EXPECT_EQ(ExtraHeaderValue(cgi, "cookie"), "");
}

TEST_F(Intake, DefaultsForMissingKeys) {
  Read(Base());
  EXPECT_EQ(request.cgi.ContentLength, 0);
  // A missing port reads as -1. A missing length, GMT offset or keep-alive reads as zero or false.
  EXPECT_EQ(request.cgi.ServerPort, -1);
  EXPECT_EQ(request.cgi.GmtOffset, 0);
  EXPECT_FALSE(request.cgi.RequestKeepAlive);
}

// Field lookup is case-sensitive and trims spaces only. When a name appears more than once, the
// literal entry wins because literals are read before externals.
TEST_F(Intake, FormValueTrimsBlanksMatchesCaseAndTakesTheFirst) {
  Profile p = Base();
  p.Set("Form Literal", "userid", "12").Set("Form Literal", "Twice", "first");
  WriteFile(dir / "ext1", "second");
  WriteFile(dir / "ext2", "  \tx\t  ");
  // An external entry is a path followed by a byte count. Here "second" is 6 bytes and the
  // blank-and-tab text is 7.
  p.Set("Form External", "Twice", (dir / "ext1").string() + " 6")
      .Set("Form External", "Tabbed", (dir / "ext2").string() + " 7");
  Read(p);
  EXPECT_FALSE(FormHasField(request.cgi, "UserID"));
  EXPECT_THROW(FormValue(request.cgi, "UserID"), RequestFailure);
  EXPECT_EQ(FormValue(request.cgi, "userid"), "12");
  EXPECT_EQ(FormValue(request.cgi, "Tabbed"), "\tx\t");  // blanks only, not tabs
  EXPECT_EQ(FormValue(request.cgi, "Twice"), "first");   // literal before external
}

TEST_F(Intake, FormValueTrimsBlanksOfALiteralValue) {
  Profile p = Base();
  p.Set("Form Literal", "UserID", "\"  12  \"");  // quoted, so the profile keeps the blanks
  Read(p);
  EXPECT_EQ(request.cgi.FormFields[0].value, "  12  ");  // kept as sent on intake
  // Trimming happens only when the value is looked up, not when it is stored.
  EXPECT_EQ(FormValue(request.cgi, "UserID"), "12");
}

TEST_F(Intake, ReadsEveryKindOfFormEntry) {
  const std::string external = "line one\r\nline \"two\"\r\n" + std::string(300, 'z');
  // The stated length equals external.size(), so only that prefix is read and the trailing bytes
  // are ignored.
  WriteFile(dir / "ext1", external + "trailing bytes beyond the length");
  Profile p = Base();
  p.Set("Form Literal", "Name", "Smith")
      .Set("Form External", "Notes", (dir / "ext1").string() + " " +
                                         std::to_string(external.size()))
      .Set("Form Huge", "Big", "1024 70000")
      .Set("Form File", "Upload", "[/tmp/up1] 1234 image/png binary [C:\\my file.png]");
  Read(p);
  const CgiRequest& cgi = request.cgi;
  // Only Name and Notes count as form fields. Huge and file entries go into their own lists.
  ASSERT_EQ(cgi.FormFields.size(), 2u);
  EXPECT_EQ(FormValue(cgi, "Notes"), external);
  ASSERT_EQ(cgi.HugeFields.size(), 1u);
  EXPECT_EQ(cgi.HugeFields[0].offset, 1024);
  EXPECT_EQ(cgi.HugeFields[0].length, 70000);
  ASSERT_EQ(cgi.UploadFields.size(), 1u);
  EXPECT_EQ(cgi.UploadFields[0].name, "Upload");
  EXPECT_EQ(cgi.UploadFields[0].path, "/tmp/up1");
  EXPECT_EQ(cgi.UploadFields[0].senderFileName, "C:\\my file.png");
  EXPECT_EQ(cgi.UploadFields[0].length, 1234);
  EXPECT_FALSE(FormHasField(cgi, "Big"));  // huge values are not form fields
}

TEST_F(Intake, LiteralAndExternalShareOneCapFarAboveTheLargestForm) {
  // Names of two characters, so that a thousand of them fit the key list's buffer.
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const auto name = [&](std::size_t i) {
    // Builds two-character names from 62 letters, using i / 62 and i % 62. For example, i = 63
    // gives "bb".
    return std::string{letters[i / letters.size()], letters[i % letters.size()]};
  };
  ASSERT_GE(kMaxFormFields, 1000u);
  WriteFile(dir / "ext1", "external");
  Profile full = Base();
  for (std::size_t i = 0; i < kMaxFormFields; ++i) full.Set("Form Literal", name(i), "v");
  // Not read at all: a file that is gone would otherwise fail the request.
  full.Set("Form External", "Gone", (dir / "missing").string() + " 8");
  Read(full);
  EXPECT_EQ(request.cgi.FormFields.size(), kMaxFormFields);
  EXPECT_TRUE(FormHasField(request.cgi, name(kMaxFormFields - 1)));
  EXPECT_FALSE(FormHasField(request.cgi, "Gone"));

  Exchange second;
  Profile room = Base();
  // One slot short of the cap, so the external One fills the last slot and Two is dropped.
  for (std::size_t i = 0; i + 1 < kMaxFormFields; ++i) room.Set("Form Literal", name(i), "v");
  room.Set("Form External", "One", (dir / "ext1").string() + " 8")
      .Set("Form External", "Two", (dir / "ext1").string() + " 8");
  WriteFile(dir / "req2.ini", room.Text());
  ReadCgiRequest(second, (dir / "req2.ini").string());
  EXPECT_EQ(second.cgi.FormFields.size(), kMaxFormFields);
  EXPECT_EQ(FormValue(second.cgi, "One"), "external");
  EXPECT_FALSE(FormHasField(second.cgi, "Two"));

  // A form of two hundred fields, some of them external, is read whole.
  Exchange form;
  Profile big = Base();
  for (int i = 0; i < 190; ++i) big.Set("Form Literal", "Field_" + std::to_string(i), "v");
  for (int i = 0; i < 10; ++i) big.Set("Form External", "Long_" + std::to_string(i), (dir / "ext1").string() + " 8");
  WriteFile(dir / "req3.ini", big.Text());
  ReadCgiRequest(form, (dir / "req3.ini").string());
  EXPECT_EQ(form.cgi.FormFields.size(), 200u);
  EXPECT_EQ(FormValue(form.cgi, "Long_9"), "external");
}

TEST_F(Intake, TakesAtMostSixteenUploads) {
  Profile p = Base();
  for (int i = 0; i < 20; ++i) {
    // Twenty upload entries; those past sixteen are dropped without any failure.
    p.Set("Form File", "U" + std::to_string(i), "[/tmp/u] 1 text/plain binary [u.txt]");
  }
  Read(p);
  EXPECT_EQ(request.cgi.UploadFields.size(), 16u);
}

// These failures are raised after the output file is open, so IsOpen stays true for each of them.
TEST_F(Intake, FailuresAfterTheOutputFileIsOpen) {
  struct Case {
    const char* section;
    const char* key;
    std::string value;
    int number;
  };
  // An external entry without a length, a huge entry without two numbers, a non-numeric upload
  // length, and an upload entry with too few fields each give the listed number.
  const std::vector<Case> cases = {
      {"Form External", "Gone", (dir / "missing").string() + " 8", kFailureFileNotFound},
      {"Form External", "NoLength", (dir / "missing").string(), kFailureTypeMismatch},
      {"Form Huge", "Big", "abc 12", kFailureTypeMismatch},
      {"Form Huge", "Big", "12", kFailureTypeMismatch},
      {"Form File", "Up", "[/tmp/u] many text/plain binary [u.txt]", kFailureTypeMismatch},
      {"Form File", "Up", "[/tmp/u] 12", kFailureInvalidArgument},
  };
  for (const Case& c : cases) {
    Exchange fresh;
    // Swapping in a fresh Exchange means IsOpen reflects only this case's read.
    std::swap(request, fresh);
    Profile p = Base();
    p.Set(c.section, c.key, c.value);
    EXPECT_EQ(ReadFailure(p), c.number) << c.section << " " << c.value;
    EXPECT_TRUE(request.output.IsOpen());
  }
  // An external file shorter than its stated length.
  WriteFile(dir / "short", "abc");
  Exchange fresh;
  std::swap(request, fresh);
  Profile p = Base();
  p.Set("Form External", "Short", (dir / "short").string() + " 10");
  EXPECT_EQ(ReadFailure(p), kFailurePastEndOfFile);
  // A stated length of 2 GB over the same file fails the same way, without taking the memory.
  Exchange again;
  std::swap(request, again);
  p.Set("Form External", "Short", (dir / "short").string() + " 2000000000");
  EXPECT_EQ(ReadFailure(p), kFailurePastEndOfFile);
}

// Bad request variables fail before the output is opened, so out.txt is never created. An
// eleven-digit content length fails as well.
TEST_F(Intake, FailuresBeforeTheOutputFileIsOpen) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Content Length", "abc"}, {"Content Length", "99999999999"}, {"Server Port", "http"}};
  for (const auto& [key, value] : cases) {
    Exchange fresh;
    std::swap(request, fresh);
    Profile p = Base();
    p.Set("CGI", key, value);
    EXPECT_NE(ReadFailure(p), 0) << key;
    EXPECT_FALSE(request.output.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt")) << key;
  }
  // The only profile here with no Output File key fails and opens nothing.
  Profile noOutput;
  noOutput.Set("CGI", "Request Method", "GET");
  EXPECT_NE(ReadFailure(noOutput), 0);
  EXPECT_FALSE(request.output.IsOpen());
  // An empty profile path and a path to a missing file both throw.
  EXPECT_THROW(ReadCgiRequest(request, ""), RequestFailure);
  EXPECT_THROW(ReadCgiRequest(request, (dir / "missing.ini").string()), RequestFailure);
}

// Returns the word count and replaces the vector's contents. When there are no words, the vector
// is left untouched. At most nine words are produced, and the ninth keeps the rest of the line, so
// "9 10 11" stays together.
TEST(SplitCommandLine, SplitsOnRunsOfBlanks) {
  std::vector<std::string> words{"unchanged"};
  EXPECT_EQ(SplitCommandLine("   ", words), 0);
  EXPECT_EQ(words, std::vector<std::string>{"unchanged"});

  EXPECT_EQ(SplitCommandLine("  /tmp/a.ini   /tmp/b.dat /tmp/c.out  ", words), 3);
  EXPECT_EQ(words, (std::vector<std::string>{"/tmp/a.ini", "/tmp/b.dat", "/tmp/c.out"}));

  EXPECT_EQ(SplitCommandLine("one", words), 1);
  EXPECT_EQ(words, std::vector<std::string>{"one"});

  EXPECT_EQ(SplitCommandLine("1 2 3 4 5 6 7 8 9 10 11", words), 9);
  EXPECT_EQ(words.back(), "9 10 11");
}

// Each case lacks a field or a bracket. Empty brackets are accepted and give empty strings for the
// path and the sender name.
TEST(ParseUploadEntry, RefusesEntriesWithoutItsFiveFields) {
  for (const char* bad : {"", "[/tmp/u]", "[/tmp/u] 1 text/plain", "x 1 text/plain binary [a]",
                          "[/tmp/u] 1 text/plain binary x"}) {
    EXPECT_THROW(ParseUploadEntry(bad), RequestFailure) << bad;
  }
  const UploadField empty = ParseUploadEntry("[] 0 text/plain 8bit []");
  EXPECT_EQ(empty.path, "");
  EXPECT_EQ(empty.senderFileName, "");
}

// Percent escapes take hex digits in either case, "%%" gives one "%", and a plus sign is left as
// it is. A non-hex or cut-short escape throws.
TEST(TextUtilities, DecodeEscapesAndPlusSigns) {
  EXPECT_EQ(UnescapeUrl("a%20b"), "a b");
  EXPECT_EQ(UnescapeUrl("100%%"), "100%");
  EXPECT_EQ(UnescapeUrl("a+b"), "a+b");
  EXPECT_EQ(UnescapeUrl("%4a%4A%7e"), "JJ~");
  EXPECT_EQ(UnescapeUrl("plain"), "plain");
  EXPECT_THROW(UnescapeUrl("%zz"), RequestFailure);
  EXPECT_THROW(UnescapeUrl("abc%4"), RequestFailure);
  // Takes exactly two hex digits and returns their byte. "ff" gives 255.
  EXPECT_EQ(HexCharacter("ff"), '\xff');
  EXPECT_THROW(HexCharacter("g0"), RequestFailure);

  std::string text = "a+b++c";
  // Each plus sign becomes its own space, so "++" turns into two spaces.
  PlusToSpace(text);
  EXPECT_EQ(text, "a b  c");
}

}  // namespace
}  // namespace tallibox
