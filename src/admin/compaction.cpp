#include "admin/compaction.hpp"

#include <filesystem>
#include <system_error>

#include "db/database.hpp"
#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "cgi/html.hpp"
#include "cgi/response.hpp"
#include "platform/fault_points.hpp"
#include "platform/request_failure.hpp"

namespace tallibox {

void RunCompaction(Request& request, const std::string& userId) {
  const std::string directory = request.settings.DatabaseDirectory;
  // A database on a database server is compacted there, and copied by the server's own backups.
  const bool onServer = request.db->Engine() == DatabaseEngine::PostgreSQL;
  try {
    // The database is never closed, renamed or replaced: other requests may have it open, and
    // their writes go on into the same file. The copy comes from the engine's own backup, and
    // the compaction rebuilds the file in place. A compacted file left by an older way of
    // compacting is of no use any more.
    if (!onServer) {
      std::error_code ec;
      std::filesystem::remove(directory + "Tallibox_new.mdb", ec);
      request.db->BackupTo(directory + "Tallibox.bak", kCompactionBusyMilliseconds);
      FaultPoint("compaction-after-backup");
    }
    request.db->Compact(kCompactionBusyMilliseconds);
  } catch (const RequestFailure& failure) {
    if (failure.Number() != kFailureDatabaseInUse) throw;
    EmitStandardHead(request, "Compact Database", TitleForm::NoHead, true);
    EmitLine(request, "<H2>Quorvane Tallimo database currently in use.<BR>Please try again later.</H2>");
    EmitPageFooter(request, userId, true);
    EndRequest();
  }
  EmitStandardHead(request, "Compact Database", TitleForm::NoHead, true);
  EmitLine(request, "<H2>Quorvane Tallimo database compacted successfully.</H2>");
  if (onServer) {
    EmitLine(request, "<P>The database is kept by a database server: no copy of it was made here. "
                      "The server's own backups keep its copies.");
  }
  EmitPageFooter(request, userId, true);
}

}  // namespace tallibox
