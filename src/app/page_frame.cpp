/*
 * Writes the HTML frame that pages share, from head to footer, plus a few complete error pages.
 * EmitStandardHead writes the title line, BODY line and banner in that order, and EmitPageFooter
 * writes the navigation bar, notice and closing tags. Callers bracket their content with these
 * two. Every line goes through EmitLine on the request, and ProgramUrl is how links back into the
 * program are built. EnterGuard and CheckTimesheetProfiles write a whole page when their check
 * fails.
 */
#include "app/page_frame.hpp"

#include "cgi/html.hpp"
#include "app/request.hpp"
#include "cgi/conversions.hpp"
#include "cgi/response.hpp"
#include "scripts/script_blocks.hpp"

namespace tallibox {

void EmitTitleLine(Request& request, const Html& title, TitleForm form) {
  // The three forms differ only in whether HEAD is opened and closed, so the caller decides who
  // closes the head.
  switch (form) {
    case TitleForm::Closed:
      EmitLine(request, "<HTML><HEAD><TITLE>Quorvane Tallimo: " + title + "</TITLE></HEAD>");
      break;
    case TitleForm::OpenHead:
      EmitLine(request, "<HTML><HEAD><TITLE>Quorvane Tallimo: " + title + "</TITLE>");
      break;
    case TitleForm::NoHead:
      EmitLine(request, "<HTML><TITLE>Quorvane Tallimo: " + title + "</TITLE>");
      break;
  }
}

void EmitBodyLine(Request& request) {
  EmitLine(request,
           "<BODY BACKGROUND=\"/zel/back.gif\" bgcolor=\"#5F9EA0\" text=\"#000000\" "
           "link=\"#00FFFF\" vlink=\"#BBDDFF\" alink=\"#000000\">");
}

void EmitTitleBanner(Request& request, bool withParagraph) {
  EmitLine(request, "<CENTER><IMG WIDTH=462 HEIGHT=112 SRC=\"/zel/" + TitleImage +
                        "\">" + (withParagraph ? Html("<P>") : Html()));
}

void EmitStandardHead(Request& request, const Html& title, TitleForm form,
                      bool bannerWithParagraph) {
  EmitTitleLine(request, title, form);
  EmitBodyLine(request);
  EmitTitleBanner(request, bannerWithParagraph);
}

void EmitScriptBlock(Request& request, std::string_view path, const Html& closingLine) {
  const ScriptBlock& block = FindScriptBlock(path);
  EmitLine(request, "<SCRIPT LANGUAGE=\"JavaScript\">");
  std::string_view text = block.text;
  // The text is emitted line by line. A final newline ends the loop without writing an extra empty
  // line, and a last line without a newline is still written.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    EmitLine(request, TrustedHtml(std::string(text.substr(0, end))));  // a built-in script
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  EmitLine(request, closingLine);
  // The script's sources are registered after the block is written, so the response's policy
  // permits this block.
  AllowScriptSources(request, block.sources);
}

void WriteCheckAllScript(Request& request) {
  EmitScriptBlock(request, "check_all.block", "</SCRIPT>");
}

Html ProgramUrl(const Request& request, std::string_view rest) {
  return Url("/" + request.settings.CgiDirectory + "/Tallibox.exe" + std::string(rest));
}

void NavigationFooter(Request& request, std::string_view userId, bool withAdmin) {
  const std::string user(userId);
  // Links the start page and the user's menu. The admin link is added only when withAdmin is set.
  Html bar = "<A HREF=" + ProgramUrl(request) +
             "><IMG WIDTH=90 HEIGHT=36 SRC=\"/zel/nav1.gif\" BORDER=0>"
             "<A HREF=" + ProgramUrl(request, "/menu/" + user) +
             "><IMG WIDTH=88 HEIGHT=36 SRC=\"/zel/nav2.gif\" BORDER=0>";
  if (withAdmin) {
    bar += "<A HREF=" + ProgramUrl(request, "/admin/" + user) +
           "><IMG WIDTH=123 HEIGHT=36 SRC=\"/zel/nav3.gif\" BORDER=0>";
  }
  bar += "<A HREF=/zel/help/index.html><IMG WIDTH=89 HEIGHT=36 SRC=\"/zel/nav4.gif\" BORDER=0>"
         "<A HREF=" + Url(request.settings.HelpDeskAddress) +
         "><IMG WIDTH=133 HEIGHT=36 SRC=\"/zel/nav5.gif\" BORDER=0></A><P>";
  EmitLine(request, "<P><HR WIDTH=85%>");
  EmitLine(request, bar);
}

Html NoticeLine(const Request& request) {
  return "<FONT SIZE=2><I>&copy <A HREF=\"/zel/copyright.html\">" +
         Text(request.settings.Notice) + "</A></I></FONT>";
}

void EmitNoticeLine(Request& request) { EmitLine(request, NoticeLine(request)); }

void EmitClosingLine(Request& request) { EmitLine(request, "</CENTER></BODY></HTML>"); }

void EmitPageFooter(Request& request, std::string_view userId, bool withAdmin) {
  NavigationFooter(request, userId, withAdmin);
  EmitNoticeLine(request);
  EmitClosingLine(request);
}

void ShowReadOnlyFormPage(Request& request) {
  const std::string userId = FormValue(request.cgi, "UserID");
  EmitStandardHead(request, "Error!", TitleForm::Closed, false);
  EmitLine(request, "<H2>You cannot submit this form. It is READ-ONLY.</H2>");
  EmitLine(request,
           "<H3>Please press the BACK button on your browser to go back to the previous page.</H3>");
  EmitPageFooter(request, userId, false);
}

bool EnterGuard(Request& request, bool withAdmin) {
  // A nonzero MSIE field means the submit script sent the form. A zero, missing or non-numeric
  // field leads to the guard page.
  if (ToInt32(FormValue(request.cgi, "MSIE")) != 0) return true;
  const std::string userId = FormValue(request.cgi, "UserID");
  EmitStandardHead(request, "Error!", TitleForm::Closed, false);
  EmitLine(request, "<H2>You cannot submit this form by pressing ENTER.</H2>");
  EmitLine(request, "<H2>You must use the SUBMIT button at the bottom of the form.</H2>");
  EmitLine(request,
           "<H3>Please press the BACK button on your browser to go back to the previous page.</H3>");
  EmitLine(request, "<HR WIDTH=60% ALIGN=center SIZE=7><P>");
  EmitLine(request,
           "<H4>This is a problem with Microsoft Internet Explorer. It does not exist in <A HREF=\"" +
               Attribute(request.settings.BrowserMakerAddress) +
               "\">Netscape Navigator</A>. Another benefit of using Netscape is faster form "
               "painting.</H4>");
  // The footer keeps the admin link when the guarded form came from an admin page.
  EmitPageFooter(request, userId, withAdmin);
  return false;
}

void CheckTimesheetProfiles(Request& request, const std::vector<std::string>& profileIds,
                            std::string_view userId) {
  bool missing = false;
  // Any identifier converting to 0 marks a missing profile. An empty list passes.
  for (const std::string& id : profileIds) missing = ToInt32(id) == 0 || missing;
  if (!missing) return;
  EmitStandardHead(request, "Review Timesheet", TitleForm::Closed, false);
  EmitLine(request,
           "<H2>You cannot review this timesheet because at least one of the clients used cannot "
           "be found in the Client Profiles database.</H2>");
  EmitPageFooter(request, userId, false);
  // Ends the request here, so the caller's review page is never written after this one.
  EndRequest();
}

}  // namespace tallibox
