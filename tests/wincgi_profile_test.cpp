// The web server's half of Windows CGI: the profile it writes must read back, through the
// program's own intake, exactly as the browser sent the request.
#include "server/wincgi_profile.hpp"

#include <gtest/gtest.h>

#include "app/request.hpp"
#include "cgi/cgi_request.hpp"
#include "server/cgi_response.hpp"
#include "server/static_files.hpp"
#include "support/harness.hpp"

namespace tallibox::server {
namespace {

using test::TempDir;

// Writes the call's profile and reads it with the program's intake.
Request RoundTrip(const TempDir& dir, const CgiCall& call) {
  const auto profile = WriteCgiProfile(dir.path(), call, -18000);
  Request request;
  ReadCgiRequest(request, profile.string());
  return request;
}

TEST(WinCgiProfile, FormValuesArriveIntact) {
  const std::vector<std::string> values = {
      "plain",
      "",
      "line one\r\nline two",
      "say \"hello\"",
      "'quoted'",
      "  blanks at both ends  ",
      "tab\there",
      "semi;colon = equals [brackets]",
      std::string(254, 'x'),
      std::string(255, 'y'),
      std::string(65535, 'z'),
      "caf\xe9 \xc3\xa9",
  };
  TempDir dir;
  CgiCall call;
  call.method = "POST";
  for (std::size_t i = 0; i < values.size(); ++i) {
    call.fields.push_back({"F" + std::to_string(i), values[i]});
  }
  const Request request = RoundTrip(dir, call);
  ASSERT_EQ(request.cgi.FormFields.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const NameValue* field = nullptr;
    for (const NameValue& f : request.cgi.FormFields) {
      if (f.name == "F" + std::to_string(i)) field = &f;
    }
    ASSERT_NE(field, nullptr) << i;
    EXPECT_EQ(field->value, values[i]) << i;
  }
}

TEST(WinCgiProfile, RequestVariablesAndHeaders) {
  TempDir dir;
  CgiCall call;
  call.method = "GET";
  call.executablePath = "/cgi-bin/Tallibox.exe";
  call.logicalPath = "/menu/12";
  call.queryString = "a=1&b=2";
  call.remoteAddress = "127.0.0.1";
  call.serverPort = 8080;
  call.serverSoftware = "tallibox-server/1.0";
  call.serverAdmin = "help@example.com";
  call.headers = {{"Referer", "http://h/cgi-bin/Tallibox.exe/"},
                  {"User-Agent", " spaced agent "},
                  {"Cookie", "TallimoSession=abc; other=\"x\""},
                  {"Accept", "text/html, image/*;q=0.8"},
                  {"Authorization", "Basic c2VjcmV0"},
                  {"X-Odd[Name]", "dropped"}};
  const Request request = RoundTrip(dir, call);
  const CgiRequest& cgi = request.cgi;
  EXPECT_EQ(cgi.RequestMethod, "GET");
  EXPECT_EQ(cgi.LogicalPath, "/menu/12");
  EXPECT_EQ(cgi.ExecutablePath, "/cgi-bin/Tallibox.exe");
  EXPECT_EQ(cgi.Referer, "http://h/cgi-bin/Tallibox.exe/");
  EXPECT_EQ(cgi.UserAgent, " spaced agent ");
  EXPECT_EQ(cgi.ServerPort, 8080);
  EXPECT_EQ(cgi.ServerAdmin, "help@example.com");
  EXPECT_EQ(cgi.GmtOffset, -18000);
  EXPECT_EQ(cgi.QueryString, "a=1&b=2");
  EXPECT_EQ(ExtraHeaderValue(cgi, "Cookie"), "TallimoSession=abc; other=\"x\"");
  ASSERT_EQ(cgi.AcceptTypes.size(), 2u);
  EXPECT_EQ(cgi.AcceptTypes[1].name, "image/*");
  for (const NameValue& h : cgi.ExtraHeaders) {
    EXPECT_NE(h.name, "Authorization");  // never handed to the program
    EXPECT_NE(h.value, "dropped");
  }
}

TEST(WinCgiProfile, HugeValuesAndUploads) {
  TempDir dir;
  const std::string big(70000, 'b');
  CgiCall call;
  call.method = "POST";
  call.body = "Small=1&Big=" + big;
  call.fields = ParseUrlEncodedForm(call.body);
  call.uploads.push_back({"Receipt", "C:\\scans\\my receipt.pdf", "application/pdf", "%PDF-1.4"});
  const Request request = RoundTrip(dir, call);
  ASSERT_EQ(request.cgi.HugeFields.size(), 1u);
  EXPECT_EQ(request.cgi.HugeFields[0].name, "Big");
  EXPECT_EQ(call.body.substr(static_cast<std::size_t>(request.cgi.HugeFields[0].offset),
                             static_cast<std::size_t>(request.cgi.HugeFields[0].length)),
            big);
  EXPECT_EQ(FormValue(request.cgi, "Small"), "1");
  ASSERT_EQ(request.cgi.UploadFields.size(), 1u);
  const UploadField& upload = request.cgi.UploadFields[0];
  EXPECT_EQ(upload.senderFileName, "C:\\scans\\my receipt.pdf");
  EXPECT_EQ(upload.length, 8);
  EXPECT_EQ(upload.contentType, "application/pdf");
  EXPECT_EQ(test::ReadFile(upload.path), "%PDF-1.4");
}

TEST(WinCgiProfile, NamesAProfileKeyCannotHoldAreRefused) {
  for (const std::string name : {"a=b", "a]b", "a\nb", "[x", ";x", " x", "x ", ""}) {
    EXPECT_FALSE(IsProfileKeyName(name)) << name;
    TempDir dir;
    CgiCall call;
    call.fields.push_back({name, "v"});
    EXPECT_THROW(WriteCgiProfile(dir.path(), call, 0), BadRequest) << name;
  }
  for (const std::string name : {"UserID", "checked1", "Sun_10_1", "a b", "a[b"}) {
    EXPECT_TRUE(IsProfileKeyName(name)) << name;
  }
}

TEST(UrlEncodedForm, DecodesAndKeepsRawPositions) {
  const std::string body = "a=1+2&b=%41%zz&c&=empty&d=x%3D%26y";
  const std::vector<FormPart> fields = ParseUrlEncodedForm(body);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[0].value, "1 2");
  EXPECT_EQ(fields[1].value, "A%zz");
  EXPECT_EQ(fields[2].name, "c");
  EXPECT_EQ(fields[2].value, "");
  EXPECT_EQ(fields[3].name, "");
  EXPECT_EQ(fields[4].value, "x=&y");
  EXPECT_EQ(body.substr(fields[4].rawOffset, fields[4].rawLength), "x%3D%26y");
}

TEST(ProgramOutput, StatusLinesHeadersAndBodies) {
  auto page = ParseProgramOutput("Content-type: text/html\r\nX-CGI-prog: Pellbrook\r\n\r\n<P>hi\r\n");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->headers.size(), 2u);
  EXPECT_EQ(page->body, "<P>hi\r\n");

  auto fatal = ParseProgramOutput("HTTP/1.0 500 Internal Error\r\nServer: x\r\nContent-type: text/html\r\n\r\n<HTML>");
  ASSERT_TRUE(fatal);
  EXPECT_EQ(fatal->status, 500);
  EXPECT_EQ(fatal->body, "<HTML>");

  auto none = ParseProgramOutput("HTTP/1.0 204 No Response\r\nServer: x\r\n\r\n");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 204);

  auto redirect = ParseProgramOutput("Location: /elsewhere\r\n\r\n");
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 302);

  auto bare = ParseProgramOutput("Content-type: text/html\n\nunix lines");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->body, "unix lines");

  for (const char* bad : {"", "HTTP/1.0 abc\r\n\r\n", "no header here\r\n\r\n", "HTTP/1.0 999 x\r\n\r\n"}) {
    EXPECT_FALSE(ParseProgramOutput(bad)) << bad;
  }
}

TEST(SiteFiles, OnlyFilesInsideTheFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "html" / "help");
  test::WriteFile(dir / "html" / "title.jpg", "jpg");
  test::WriteFile(dir / "html" / "help" / "index.html", "help");
  test::WriteFile(dir / "html" / ".hidden", "secret");
  test::WriteFile(dir / "Vendrake.ini", "secret");
  std::filesystem::create_symlink(dir / "Vendrake.ini", dir / "html" / "link.txt");
  const auto html = dir / "html";
  EXPECT_TRUE(ResolveSiteFile(html, "title.jpg"));
  EXPECT_TRUE(ResolveSiteFile(html, "help/index.html"));
  for (const char* refused : {"../Vendrake.ini", "help/../title.jpg", ".hidden", "help/", "",
                              "help", "a\\b", "title.jpg\n", "link.txt", "missing.gif", "//title.jpg"}) {
    EXPECT_FALSE(ResolveSiteFile(html, refused)) << refused;
  }
  EXPECT_EQ(ContentTypeFor("a/title.JPG"), "image/jpeg");
  EXPECT_EQ(CacheControlFor("nav1.gif"), "public, max-age=86400");
  EXPECT_EQ(CacheControlFor("index.html"), "no-cache");
  EXPECT_TRUE(IsExportFile("TS20261213.CSV"));
}

}  // namespace
}  // namespace tallibox::server
