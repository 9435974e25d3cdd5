#include "records/record_submission.hpp"

#include <optional>

#include "app/page_frame.hpp"
#include "app/request.hpp"
#include "auth/login.hpp"
#include "cgi/response.hpp"
#include "db/database.hpp"
#include "platform/fault_points.hpp"
#include "records/record_queries.hpp"

namespace tallibox {

bool RemoveReplacedRecord(Request& request, const RecordKind& kind, std::int32_t earlier,
                          std::int64_t employeeId, const std::string& userId) {
  if (earlier == 0) return true;
  Database& db = *request.db;
  Statement stored = db.Prepare(RecordOwnerAndStatus(kind), kind.table.storedLabel);
  stored.Bind(":id", earlier);
  std::optional<bool> approved;
  if (stored.Step()) {
    if (stored.IsNull("EmployeeID") || stored.Integer("EmployeeID") != employeeId) {
      ShowUnauthorizedAccessPage(request);
    }
    approved = stored.Integer("Approved") != 0;
  }
  stored.Finish();
  if (approved.value_or(false)) {
    EmitStandardHead(request, "Error!", TitleForm::Closed, false);
    EmitLine(request, std::string("<H2>You cannot re-submit this ") + kind.names.lower +
                          ". It has been approved.</H2>");
    EmitLine(request, "<H3>Please press the BACK button on your browser to go back to the previous page.</H3>");
    EmitPageFooter(request, userId, false);
    return false;
  }
  db.ExecuteStoredQuery(kind.table.deleteQuery, earlier);
  FaultPoint(kind.table.afterDeleteFault);
  return true;
}

void BindRecordStatus(Statement& insert, const RecordStatus& status) {
  insert.Bind(":approved", status.approved ? 1 : 0).Bind(":interfaced", status.interfaced ? 1 : 0);
  if (status.approved) {
    insert.Bind(":dateApproved", status.dateApproved);
  } else {
    insert.BindNull(":dateApproved");
  }
  if (status.interfaced) {
    insert.Bind(":dateInterfaced", status.dateInterfaced);
  } else {
    insert.BindNull(":dateInterfaced");
  }
}

}  // namespace tallibox
