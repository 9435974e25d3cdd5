// The frame every page shares: the standard page head, the navigation footer, the notice line
// and the closing line; and the small pages several forms share: the read-only form page, the
// ENTER guard and the missing-client-profile page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cgi/html.hpp"

namespace tallibox {

struct Request;

// The program's URL on this site, "/" + CgiDirectory + "/Tallibox.exe", and `rest` after it (a
// "/" and a selector, "/" and an identifier): the one way a page names the program. Encoded for an
// attribute with or without quotes, which leaves "/cgi-win/Tallibox.exe/menu/7" as it stands.
Html ProgramUrl(const Request& request, std::string_view rest = "");

enum class TitleForm {
  Closed,    // <HTML><HEAD><TITLE>…</TITLE></HEAD>
  OpenHead,  // <HTML><HEAD><TITLE>…</TITLE>   (a script block or the page closes the head)
  NoHead,    // <HTML><TITLE>…</TITLE>
};

void EmitTitleLine(Request& request, const Html& title, TitleForm form);
void EmitBodyLine(Request& request);
void EmitTitleBanner(Request& request, bool withParagraph);
// Title line, BODY line and banner.
void EmitStandardHead(Request& request, const Html& title, TitleForm form,
                      bool bannerWithParagraph);

void NavigationFooter(Request& request, std::string_view userId, bool withAdmin);
Html NoticeLine(const Request& request);
void EmitNoticeLine(Request& request);
void EmitClosingLine(Request& request);
// NavigationFooter, the notice line and the closing line.
void EmitPageFooter(Request& request, std::string_view userId, bool withAdmin);

// A built-in script block (a .block file under src/scripts): the <SCRIPT> tag line, the block's
// lines and `closingLine`; the response's policy lets the block and its pages' event handlers run.
void EmitScriptBlock(Request& request, std::string_view path, const Html& closingLine);

// The script of the lists with a check box per record: checkAll and uncheckAll tick or clear
// the boxes "checked1" to "checkedN" of the page's first form.
void WriteCheckAllScript(Request& request);

// POST NOSUBMIT: the page that read-only forms post to.
void ShowReadOnlyFormPage(Request& request);

// True when the form was sent by its own submit script (MSIE not 0); otherwise writes the ENTER
// guard page and returns false, and the processor stores nothing.
bool EnterGuard(Request& request, bool withAdmin);

// Returns when no identifier is 0; otherwise writes the missing-client-profile page and ends the
// request.
void CheckTimesheetProfiles(Request& request, const std::vector<std::string>& profileIds,
                            std::string_view userId);

}  // namespace tallibox
