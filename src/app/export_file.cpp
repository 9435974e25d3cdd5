/*
 * Writes CSV export files and the two confirmation pages around an export. ExportAndMark builds
 * the content inside a database transaction, writes it with WriteExportFile, then runs the marking
 * query and commits. If the marking fails, the file is deleted, so a written file always has its
 * records marked. WriteExportFile puts the data in a hidden temporary file first and then links it
 * under a name that was not yet taken. ExportFileStem derives that name from the local time as a
 * day-count number. ExportColumns supplies the ordered column list that the content builder uses.
 */
#include "app/export_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdio>
#include <cstring>

#include "app/currency.hpp"
#include "app/database.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {
namespace {

[[noreturn]] void FileFailure(const std::string& what) {
  // Reads errno at throw time, so callers restore the errno they want reported before calling.
  throw RequestFailure(kFailureFileAccess, "Path/File access error: " + what + " (" +
                                               std::strerror(errno) + ")");
}

}  // namespace

void AppendExportValue(std::string& line, std::string_view value) {
  // Only values holding a comma, quote, CR or LF are quoted, with inner quotes doubled: a"b
  // becomes "a""b",. Every value, the last one included, is followed by a comma.
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
    line.append(value);
  } else {
    line += '"';
    for (const char c : value) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  line += ',';
}

std::string ExportFileStem(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  // Adds the local zone offset so the day number reflects local wall-clock time rather than UTC.
  const double localSeconds = static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
  const double oleDate = localSeconds / 86400.0 + 25569.0;  // 1970-01-01 is day 25569
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", oleDate);
  const std::string number = text;
  // Keeps the first five characters and the five after the sixth, dropping the decimal point when
  // the integer part has five digits: "45000.123456789" gives "4500012345".
  return number.substr(0, 5) + (number.size() > 6 ? number.substr(6, 5) : std::string());
}

std::string WriteExportFile(const std::string& directory, const std::string& stem,
                            std::string_view content) {
  // The directory is joined without a separator, so it must end with one. The leading dot keeps
  // the partial file apart from finished exports.
  std::string temporary = directory + "." + stem + ".csv.XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) FileFailure(temporary);
  bool written = true;
  for (std::size_t done = 0; written && done < content.size();) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, which stops the loop instead of spinning.
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  // The data is flushed to disk before the file is given its real name.
  written = written && fsync(fd) == 0;
  const int savedErrno = errno;
  written = close(fd) == 0 && written;
  if (!written) {
    unlink(temporary.c_str());
    errno = savedErrno;
    FileFailure(temporary);
  }
  // link() never replaces an existing file: a name that is taken gets the next suffix.
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::string name = stem + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".csv";
    // The export only appears under its final name once it is complete. The temporary name is then
    // unlinked, leaving only the real name.
    if (link(temporary.c_str(), (directory + name).c_str()) == 0) {
      unlink(temporary.c_str());
      return name;
    }
    // Any error other than a name clash ends the attempts. Names up to stem-999 are tried.
    if (errno != EEXIST) break;
  }
  const int linkErrno = errno;
  unlink(temporary.c_str());
  errno = linkErrno;
  // After the temporary file is removed, errno is restored so the failure reports the link error
  // against the stem name.
  FileFailure(directory + stem + ".csv");
}

std::vector<int> ExportColumns(Database& db, std::string_view layoutTable) {
  std::vector<int> columns;
  // The table name is placed into the query text. Rows with OrderNum 0 are left out, and SpecIDs
  // come back in OrderNum order.
  Statement format = db.Prepare("SELECT SpecID, OrderNum FROM " + std::string(layoutTable) +
                                    " WHERE OrderNum <> 0 ORDER BY OrderNum",
                                "GetSpec");
  while (format.Step()) columns.push_back(static_cast<int>(format.Integer("SpecID")));
  return columns;
}

std::string ExportAndMark(Database& db, const std::string& directory,
                          const std::function<std::string()>& content, std::string_view markQuery) {
  Transaction transaction(db);
  // The content is built inside the transaction, so the records it reads are the ones the mark
  // query then marks.
  const std::string text = content();
  const std::string name = WriteExportFile(directory, ExportFileStem(std::time(nullptr)), text);
  try {
    db.ExecuteStoredQuery(markQuery);
    transaction.Commit();
  } catch (...) {
    std::remove((directory + name).c_str());  // no file without its marks
    throw;
  }
  return name;
}

void EmitInterfacePage(Request& request, const std::string& userId, const ExportPageKind& kind,
                       std::int64_t waiting, std::int64_t total) {
  const std::string singular = kind.singular;
  const std::string plural = kind.plural;
  EmitStandardHead(request, kind.title, TitleForm::Closed, true);
  // The page has three forms: no approved items means no form; one item gets singular wording;
  // more get a count, the total and the plural confirmation.
  if (waiting == 0) {
    EmitLine(request, "<H2>There are NO approved " + plural + "!</H2>");
  } else {
    EmitLine(request, std::string("<H2><I>") + kind.title + "</I></H2>");
    if (waiting == 1) {
      EmitLine(request, "<B>There is <FONT SIZE=+1><I>1</I></FONT> approved " + singular +
                            " for <FONT SIZE=+1><I>" + DollarAmount(total) + "</I></FONT>.<BR>");
      EmitLine(request, "Are you sure you want to interface this " + singular + "?</B><P>");
    } else {
      EmitLine(request, "<B>There are <FONT SIZE=+1><I>" + std::to_string(waiting) +
                            "</I></FONT> approved " + plural + " totalling <FONT SIZE=+1><I>" +
                            DollarAmount(total) + "</I></FONT>.<BR>");
      EmitLine(request, std::string("Are you sure you want to interface these ") +
                            kind.confirmPlural + "?</B><P>");
    }
    // The YES button posts to the kind's selector and carries the UserID that the POST access
    // check reads.
    EmitLine(request, "<FORM METHOD=POST NAME=input_form ACTION=\"/" +
                          HtmlEscape(request.settings.CgiDirectory) + "/Tallibox.exe/" +
                          kind.selector + "\">");
    EmitLine(request, "<INPUT TYPE=HIDDEN NAME=UserID VALUE=" + UnquotedAttribute(userId) + ">");
    EmitLine(request, "<INPUT TYPE=SUBMIT VALUE=\"YES\">");
    EmitLine(request, "</FORM>");
  }
  EmitPageFooter(request, userId, false);
}

void EmitInterfacedPage(Request& request, const std::string& userId, const ExportPageKind& kind,
                        const std::string& fileName) {
  EmitStandardHead(request, kind.title, TitleForm::Closed, true);
  EmitLine(request, std::string("<H2>") + kind.done + " interfaced successfully!</H2>");
  EmitLine(request, std::string("<H3>You can download the ") + kind.singular +
                        " export file at:</H3>");
  // The link points under /zel/, while the visible text shows the file's place under
  // HtmlDirectory.
  EmitLine(request, "<B><A HREF=\"/zel/" + HtmlEscape(fileName) + "\">" +
                        HtmlEscape(request.settings.HtmlDirectory + fileName) + "</A></B>");
  EmitPageFooter(request, userId, false);
}

}  // namespace tallibox
