// What the tests expect of every page: the programs under test, the response headers and the
// page frame's fixed lines as the test site writes them, and small text helpers.
#pragma once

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

}  // namespace tallibox::test
