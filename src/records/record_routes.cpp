/*
 * Adds one record kind's pages to the route table, as six GET rows and seven POST rows. The `get`
 * helper makes each GET row from the page's selector in upper case, its page number, how its
 * arguments are read from the path, and the access it needs. The `post` helper makes each POST row
 * from a selector and an access level. Every handler captures `kind` by reference, so the
 * RecordKind must outlive the Routes it was added to. Only the submission is passed in, as
 * `submit`. The other handlers call the review, approval, deletion and export functions with
 * `kind`.
 */
#include "records/record_routes.hpp"

#include "app/dispatch.hpp"
#include "app/request.hpp"
#include "platform/profile_file.hpp"
#include "records/record_approval.hpp"
#include "records/record_export.hpp"
#include "records/record_review.hpp"

namespace tallibox {

void AddRecordRoutes(Routes& routes, const RecordKind& kind, void (*submit)(Request& request)) {
  const RecordKind::Pages& pages = kind.pages;
  const auto get = [&](const RecordPage& page, GetPath path, Access access,
                       std::function<void(Request&, const GetArguments&)> handler) {
    // Selectors go into the table in upper case through UpperAscii, and each keeps the page number
    // it comes with.
    routes.get.push_back({UpperAscii(page.selector), page.number, path, access, std::move(handler)});
  };
  const auto post = [&](const char* selector, Access access, std::function<void(Request&)> handler) {
    routes.post.push_back({UpperAscii(selector), access, std::move(handler)});
  };
  get(pages.review, GetPath::UserId, Access::Employee,
      [&kind](Request& request, const GetArguments& a) { ShowReviewSelect(request, kind, a.UserID); });
  get(pages.view, GetPath::RecordUserId, Access::Employee,
      [&kind](Request& request, const GetArguments& a) {
        // View and open share the same path arguments and the same function. They differ only in
        // the FormMode they pass: ReadOnly here, Review for open.
        OpenRecord(request, kind, a.RecordID, a.UserID, FormMode::ReadOnly);
      });
  get(pages.open, GetPath::RecordUserId, Access::Employee,
      [&kind](Request& request, const GetArguments& a) {
        OpenRecord(request, kind, a.RecordID, a.UserID, FormMode::Review);
      });
  get(pages.approve, GetPath::UserId, Access::Manager,
      [&kind](Request& request, const GetArguments& a) { ShowApprovalSelect(request, kind, a.UserID); });
  get(pages.remove, GetPath::UserId, Access::Employee,
      [&kind](Request& request, const GetArguments& a) { ShowDeletionSelect(request, kind, a.UserID); });
  get(pages.interface, GetPath::UserId, Access::SuperUser,
      [&kind](Request& request, const GetArguments& a) { ShowInterfacePage(request, kind, a.UserID); });

  // The kind's own storing function is put in the row as it is, so each kind supplies its own
  // submission.
  post(pages.submit, Access::Employee, submit);
  // The view selector has a GET row and a POST row. The GET shows one record by its number; the
  // POST finds the record of a posted week.
  post(pages.view.selector, Access::Employee, [&kind](Request& request) { FindRecord(request, kind); });
  // Approval and deletion each take two posts. One lists the posted selection; the other acts on
  // the records ticked in that list, under the approve and remove selectors.
  post(pages.approveList, Access::Manager,
       [&kind](Request& request) { ListPostedForApproval(request, kind); });
  post(pages.deleteList, Access::Employee,
       [&kind](Request& request) { ListPostedForDeletion(request, kind); });
  post(pages.approve.selector, Access::Manager,
       [&kind](Request& request) { ApproveTickedRecords(request, kind); });
  post(pages.remove.selector, Access::Employee,
       [&kind](Request& request) { DeleteTickedRecords(request, kind); });
  post(pages.interface.selector, Access::SuperUser,
       [&kind](Request& request) { InterfaceRecords(request, kind); });
}

}  // namespace tallibox
