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
  // The -18000 passed here is the value RequestVariablesAndHeaders expects back as GmtOffset; the
  // returned profile path is all the intake is given.
  const auto profile = WriteCgiProfile(dir.path(), call, -18000);
  Request request;
  ReadCgiRequest(request, profile.string());
  return request;
}

TEST(WinCgiProfile, FormValuesArriveIntact) {
  // The values cover line breaks, double and single quotes, blanks at both ends, a tab, the signs
  // = ; [ ], lengths of 254, 255 and 65535, and a lone high byte next to UTF-8 bytes.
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
    // Names F0 to F11 are plain profile keys, so any loss here comes from the value and not the
    // name.
    call.fields.push_back({"F" + std::to_string(i), values[i]});
  }
  const Request request = RoundTrip(dir, call);
  // An equal count shows no value was split into extra fields or dropped.
  ASSERT_EQ(request.cgi.FormFields.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The fields are looked up by name because this test does not assert their order; if a name
    // occurred twice, the last match would win.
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
  call.https = true;
  call.serverPort = 8080;
  call.serverSoftware = "tallibox-server/1.0";
  call.serverAdmin = "help@example.com";
  // Two headers are expected not to reach the program: Authorization, and the name holding
  // brackets.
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
  // The blanks around the agent must survive, so the intake must not trim values.
  EXPECT_EQ(cgi.UserAgent, " spaced agent ");
  EXPECT_EQ(cgi.ServerPort, 8080);
  EXPECT_TRUE(cgi.Https);
  // This second round trip reuses the folder and writes over its profile, but cgi still refers to
  // the first request, so the checks after it still test the first call.
  call.https = false;
  EXPECT_FALSE(RoundTrip(dir, call).cgi.Https);
  EXPECT_EQ(cgi.ServerAdmin, "help@example.com");
  EXPECT_EQ(cgi.GmtOffset, -18000);
  EXPECT_EQ(cgi.QueryString, "a=1&b=2");
  // The quotes and semicolon inside the cookie come back unchanged.
  EXPECT_EQ(ExtraHeaderValue(cgi, "Cookie"), "TallimoSession=abc; other=\"x\"");
  // Accept is split at the comma into two entries, and the second entry's name stops before
  // ;q=0.8.
  ASSERT_EQ(cgi.AcceptTypes.size(), 2u);
  EXPECT_EQ(cgi.AcceptTypes[1].name, "image/*");
  for (const NameValue& h : cgi.ExtraHeaders) {
    EXPECT_NE(h.name, "Authorization");  // never handed to the program
    EXPECT_NE(h.value, "dropped");
  }
}

TEST(WinCgiProfile, HugeValuesAndUploads) {
  TempDir dir;
  // At 70000 bytes, Big is expected to be the only entry in HugeFields.
  const std::string big(70000, 'b');
  std::string escaped;  // long as it stands in the body, but not once decoded
  // 30000 copies of %41 take 90000 bytes in the body but decode to 30000 bytes, and the field
  // still arrives as an ordinary value, so raw length does not make a field huge.
  for (int i = 0; i < 30000; ++i) escaped += "%41";
  const std::string body = "Small=1&Big=" + big + "&Escaped=" + escaped;
  CgiCall call;
  call.method = "POST";
  call.body = body;
  // Parsing the body keeps each field's raw position, which the huge field's offset and length
  // refer to.
  call.fields = ParseUrlEncodedForm(call.body);
  call.uploads.push_back({"Receipt", "C:\\scans\\my receipt.pdf", "application/pdf", "%PDF-1.4"});
  const Request request = RoundTrip(dir, call);
  ASSERT_EQ(request.cgi.HugeFields.size(), 1u);
  EXPECT_EQ(request.cgi.HugeFields[0].name, "Big");
  // Big's value starts after "Small=1&Big=", at offset 12, and runs for 70000 bytes of the body.
  EXPECT_EQ(call.body.substr(static_cast<std::size_t>(request.cgi.HugeFields[0].offset),
                             static_cast<std::size_t>(request.cgi.HugeFields[0].length)),
            big);
  EXPECT_EQ(FormValue(request.cgi, "Small"), "1");
  EXPECT_EQ(FormValue(request.cgi, "Escaped"), std::string(30000, 'A'));
  ASSERT_EQ(request.cgi.UploadFields.size(), 1u);
  const UploadField& upload = request.cgi.UploadFields[0];
  EXPECT_EQ(upload.senderFileName, "C:\\scans\\my receipt.pdf");
  // The length is the eight bytes of "%PDF-1.4".
  EXPECT_EQ(upload.length, 8);
  EXPECT_EQ(upload.contentType, "application/pdf");
  // The upload's bytes are read back from the file the intake names, not from the profile.
  EXPECT_EQ(test::ReadFile(upload.path), "%PDF-1.4");
}

TEST(WinCgiProfile, NamesAProfileKeyCannotHoldAreRefused) {
  // Each name holds =, ], a line feed, a leading [ or ;, a blank at either end, or nothing at all.
  // The writer must throw BadRequest for these instead of writing the profile.
  for (const std::string name : {"a=b", "a]b", "a\nb", "[x", ";x", " x", "x ", ""}) {
    EXPECT_FALSE(IsProfileKeyName(name)) << name;
    // Each name gets a fresh folder, so a failed write cannot leave a profile that affects the
    // next name.
    TempDir dir;
    CgiCall call;
    call.fields.push_back({name, "v"});
    EXPECT_THROW(WriteCgiProfile(dir.path(), call, 0), BadRequest) << name;
  }
  // A blank inside the name and a [ that is not the first character are accepted.
  for (const std::string name : {"UserID", "checked1", "Sun_10_1", "a b", "a[b"}) {
    EXPECT_TRUE(IsProfileKeyName(name)) << name;
  }
}

TEST(MultipartForm, FieldsAndUploadsInOrder) {
  // The body tests a preamble, blanks after a delimiter, a lower-case header name, an unquoted
  // name after filename, backslashes and a semicolon inside a quoted file name, and --XyZ inside
  // data but not at a line start.
  const std::string body =
      "preamble to ignore\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"Note\"\r\n"
      "\r\n"
      "line one\r\nline two\r\n"
      "--XyZ  \r\n"  // transport padding after a delimiter
      "content-disposition: form-data; filename=\"C:\\scans\\a;b 1.pdf\"; name=Receipt\r\n"
      "Content-Type: application/pdf\r\n"
      "\r\n"
      "%PDF--XyZ not a delimiter\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"Empty\"; filename=\"\"\r\n"
      "\r\n"
      "\r\n"
      "--XyZ--\r\nepilogue";
  CgiCall call;
  ParseMultipartForm(body, MultipartBoundary("multipart/form-data; boundary=XyZ"), call);
  ASSERT_EQ(call.fields.size(), 2u);
  EXPECT_EQ(call.fields[0].name, "Note");
  // The CRLF before the next delimiter belongs to that delimiter, so the value ends at "line two".
  EXPECT_EQ(call.fields[0].Value(), "line one\r\nline two");
  EXPECT_EQ(call.fields[1].name, "Empty");  // an empty file input is an empty field
  EXPECT_EQ(call.fields[1].Value(), "");
  ASSERT_EQ(call.uploads.size(), 1u);
  EXPECT_EQ(call.uploads[0].name, "Receipt");
  EXPECT_EQ(call.uploads[0].fileName, "C:\\scans\\a;b 1.pdf");
  EXPECT_EQ(call.uploads[0].contentType, "application/pdf");
  // "--XyZ" in the middle of a line stays in the data.
  EXPECT_EQ(call.uploads[0].data, "%PDF--XyZ not a delimiter");
}

TEST(MultipartForm, BoundariesAndMalformedBodies) {
  struct BoundaryCase {
    std::string contentType;
    std::string boundary;
  };
  // The cases check a case-insensitive type and parameter name, a quoted value, no blank after the
  // semicolon, a boundary that is missing or empty, and a type that is not multipart, which all
  // yield "".
  for (const BoundaryCase& c : std::vector<BoundaryCase>{
           {"multipart/form-data; boundary=abc", "abc"},
           {"Multipart/Form-Data;boundary=\"a b\"", "a b"},
           {"multipart/form-data; charset=utf-8; BOUNDARY=x", "x"},
           {"multipart/form-data", ""},
           {"multipart/form-data; boundary=", ""},
           {"text/plain; boundary=abc", ""},
       }) {
    EXPECT_EQ(MultipartBoundary(c.contentType), c.boundary) << c.contentType;
  }
  // In order: empty body, no delimiter, a part never closed, headers with no blank line after
  // them, a header without a colon, and --b followed by x, which does not count as a delimiter.
  for (const std::string bad : {
           "",
           "no delimiter at all",
           "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nnever closed",
           "--b\r\nContent-Disposition: form-data; name=\"a\"",
           "--b\r\nno colon here\r\n\r\nx\r\n--b--",
           "--bx\r\n",
       }) {
    CgiCall call;
    EXPECT_THROW(ParseMultipartForm(bad, "b", call), BadRequest) << bad;
  }
  CgiCall call;
  // An empty boundary is refused even though the body would otherwise parse.
  EXPECT_THROW(ParseMultipartForm("--b--", "", call), BadRequest);
}

TEST(MultipartForm, PartHeadersNeverBreakAProfileLine) {
  // Bare line feeds inside a part's headers must not start new lines of the profile.
  const std::string body =
      "--b\r\n"
      "Content-Disposition: form-data; name=\"Receipt\"; filename=\"a\nX-Injected=yes\"\r\n"
      "Content-Type: text/plain\n[CGI]\nX-Injected=yes\r\n"
      "\r\n"
      "data\r\n"
      "--b--\r\n";
  TempDir dir;
  CgiCall call;
  call.method = "POST";
  ParseMultipartForm(body, "b", call);
  const Request request = RoundTrip(dir, call);
  ASSERT_EQ(request.cgi.UploadFields.size(), 1u);
  // Each bare line feed in a part header comes back as '?', keeping the header on one profile
  // line.
  EXPECT_EQ(request.cgi.UploadFields[0].contentType, "text/plain?[CGI]?X-Injected=yes");
  EXPECT_EQ(request.cgi.UploadFields[0].senderFileName, "a?X-Injected=yes");
  const std::string profile = test::ReadFile(dir / "request.ini");
  std::size_t sections = 0;
  // Only a [CGI] at the start of the file or right after a line feed is counted, so the text that
  // stays inside the content type is not.
  for (std::size_t at = profile.find("[CGI]"); at != std::string::npos;
       at = profile.find("[CGI]", at + 1)) {
    if (at == 0 || profile[at - 1] == '\n') ++sections;
  }
  EXPECT_EQ(sections, 1u);
  // No line of the profile may begin with the injected key.
  EXPECT_EQ(profile.find("\nX-Injected"), std::string::npos);
}

TEST(UrlEncodedForm, DecodesAndKeepsRawPositions) {
  // The body has + for a blank, a valid %41 beside a malformed %zz that stays as written, a field
  // with no '=', an empty name, and an encoded = and & that must not split the field.
  const std::string body = "a=1+2&b=%41%zz&c&=empty&d=x%3D%26y";
  const std::vector<FormPart> fields = ParseUrlEncodedForm(body);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[0].Value(), "1 2");
  EXPECT_EQ(fields[1].Value(), "A%zz");
  EXPECT_EQ(fields[2].name, "c");
  EXPECT_EQ(fields[2].Value(), "");
  EXPECT_EQ(fields[3].name, "");
  EXPECT_EQ(fields[4].Value(), "x=&y");
  EXPECT_EQ(fields[4].raw, "x%3D%26y");
  // rawOffset indexes the body itself, so the raw value can be cut straight out of it.
  EXPECT_EQ(body.substr(fields[4].rawOffset, fields[4].raw.size()), "x%3D%26y");
  // The decoded length, counted without decoding.
  for (const FormPart& field : fields) EXPECT_EQ(field.Length(), field.Value().size()) << field.raw;
}

// As many fields and files as the program reads pass; one more refuses the whole form.
TEST(FormParts, AsManyAsTheProgramReads) {
  // Each body ends with '&', and the expected count still equals the field count, so the empty
  // piece after the last '&' adds no field.
  const auto encoded = [](std::size_t fields) {
    std::string body;
    for (std::size_t n = 0; n < fields; ++n) body += "f" + std::to_string(n) + "=%22&";
    return body;
  };
  EXPECT_EQ(ParseUrlEncodedForm(encoded(kMaxFormFieldsRead)).size(), kMaxFormFieldsRead);
  // One field too many refuses the whole form instead of cutting it short.
  EXPECT_THROW(ParseUrlEncodedForm(encoded(kMaxFormFieldsRead + 1)), BadRequest);

  const auto multipart = [](std::size_t fields, std::size_t files) {
    std::string body;
    for (std::size_t n = 0; n < fields; ++n) {
      body += "--b\r\nContent-Disposition: form-data; name=\"f" + std::to_string(n) + "\"\r\n\r\nv\r\n";
    }
    for (std::size_t n = 0; n < files; ++n) {
      body += "--b\r\nContent-Disposition: form-data; name=\"u" + std::to_string(n) +
              "\"; filename=\"u.txt\"\r\n\r\nx\r\n";
    }
    return body + "--b--\r\n";
  };
  CgiCall full;
  // Fields and files are counted apart, so both limits reached in one body still pass.
  ParseMultipartForm(multipart(kMaxFormFieldsRead, kMaxFormFilesRead), "b", full);
  EXPECT_EQ(full.fields.size(), kMaxFormFieldsRead);
  EXPECT_EQ(full.uploads.size(), kMaxFormFilesRead);
  CgiCall fields;
  EXPECT_THROW(ParseMultipartForm(multipart(kMaxFormFieldsRead + 1, 0), "b", fields), BadRequest);
  CgiCall files;
  EXPECT_THROW(ParseMultipartForm(multipart(0, kMaxFormFilesRead + 1), "b", files), BadRequest);
}

TEST(ProgramOutput, StatusLinesHeadersAndBodies) {
  // With no status line, the status defaults to 200. The body starts after the blank line and
  // keeps its own CRLF.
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

  // A Location header with no status line gives 302.
  auto redirect = ParseProgramOutput("Location: /elsewhere\r\n\r\n");
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 302);

  // Bare line feeds also end the headers.
  auto bare = ParseProgramOutput("Content-type: text/html\n\nunix lines");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->body, "unix lines");

  // Refused: empty output, a status that is not a number, a line without a colon, and status 999.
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
  // The link points at a file outside the site folder, so it must be refused even though its
  // target exists.
  std::filesystem::create_symlink(dir / "Vendrake.ini", dir / "html" / "link.txt");
  const auto html = dir / "html";
  EXPECT_TRUE(ResolveSiteFile(html, "title.jpg"));
  EXPECT_TRUE(ResolveSiteFile(html, "help/index.html"));
  // Refused: climbing to the parent, even when the path ends up back inside, a hidden file, folder
  // paths, an empty path, a backslash, a trailing line feed, a symlink, a missing file, and
  // leading slashes.
  for (const char* refused : {"../Vendrake.ini", "help/../title.jpg", ".hidden", "help/", "",
                              "help", "a\\b", "title.jpg\n", "link.txt", "missing.gif", "//title.jpg"}) {
    EXPECT_FALSE(ResolveSiteFile(html, refused)) << refused;
  }
  // The extension matches regardless of case.
  EXPECT_EQ(ContentTypeFor("a/title.JPG"), "image/jpeg");
  EXPECT_EQ(CacheControlFor("nav1.gif"), "public, max-age=86400");
  EXPECT_EQ(CacheControlFor("index.html"), "no-cache");
  EXPECT_TRUE(IsExportFile("TS20261213.CSV"));
}

}  // namespace
}  // namespace tallibox::server
