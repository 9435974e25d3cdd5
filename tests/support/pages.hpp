// What the tests expect of every page: the programs under test, the response headers and the
// page frame's fixed lines as the test site writes them, and small text helpers.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "support/text.hpp"

namespace tallibox::test {

inline const std::string kProgram = TALLIBOX_BINARY;
inline const std::string kProbe = TALLIBOX_PROBE_BINARY;

// The two header lines of every page, and with the empty line that ends them.
inline const std::string kHeaderLines = "Content-type: text/html\r\nX-CGI-prog: Pellbrook\r\n";
inline const std::string kHeaders = kHeaderLines + "\r\n";

inline const std::string kBodyLine =
    "<BODY BACKGROUND=\"/zel/back.gif\" bgcolor=\"#5F9EA0\" text=\"#000000\" link=\"#00FFFF\" "
    "vlink=\"#BBDDFF\" alink=\"#000000\">\r\n";
inline const std::string kBanner = "<CENTER><IMG WIDTH=462 HEIGHT=112 SRC=\"/zel/title.jpg\"><P>\r\n";
inline const std::string kBannerNoP = "<CENTER><IMG WIDTH=462 HEIGHT=112 SRC=\"/zel/title.jpg\">\r\n";
inline const std::string kNotice =
    "<FONT SIZE=2><I>&copy <A HREF=\"/zel/copyright.html\">Quorvane Tallimo. Copyright and "
    "terms of use.</A></I></FONT>\r\n";

// The line of the Unauthorized Access page that tells.
inline const std::string kUnauthorized = "<H2>Unauthorized Access!!!!</H2>";

// The navigation bar of the test site's pages: its CGI-WIN is C:\WebSite\cgi-win and it has a
// support address, which becomes the help desk's mail link.
inline std::string NavigationBar(const std::string& user, bool withAdmin) {
  std::string bar =
      "<A HREF=/cgi-win/Tallibox.exe><IMG WIDTH=90 HEIGHT=36 SRC=\"/zel/nav1.gif\" BORDER=0>"
      "<A HREF=/cgi-win/Tallibox.exe/menu/" + user +
      "><IMG WIDTH=88 HEIGHT=36 SRC=\"/zel/nav2.gif\" BORDER=0>";
  if (withAdmin) {
    bar += "<A HREF=/cgi-win/Tallibox.exe/admin/" + user +
           "><IMG WIDTH=123 HEIGHT=36 SRC=\"/zel/nav3.gif\" BORDER=0>";
  }
  return "<P><HR WIDTH=85%>\r\n" + bar +
         "<A HREF=/zel/help/index.html><IMG WIDTH=89 HEIGHT=36 SRC=\"/zel/nav4.gif\" BORDER=0>"
         "<A HREF=mailto:help@example.com><IMG WIDTH=133 HEIGHT=36 SRC=\"/zel/nav5.gif\" "
         "BORDER=0></A><P>\r\n";
}

// NavigationFooter, the notice line and the closing line.
inline std::string Footer(const std::string& user, bool withAdmin) {
  return NavigationBar(user, withAdmin) + kNotice + "</CENTER></BODY></HTML>\r\n";
}

// "MM/DD/YY" of a day, computed here with the standard calendar.
inline std::string Short(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd(day);
  char text[16];
  std::snprintf(text, sizeof text, "%02u/%02u/%02d", static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()) % 100);
  return text;
}

// The lines of the page after its script block.
inline std::string AfterScript(const std::string& page) {
  const std::string end = "</SCRIPT></HEAD>\r\n";
  const std::size_t at = page.find(end);
  return at == std::string::npos ? std::string() : page.substr(at + end.size());
}

}  // namespace tallibox::test
