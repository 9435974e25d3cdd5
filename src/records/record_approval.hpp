// Approving and deleting records: the page to choose the employee, the employee's list (its
// page is records/record_lists.hpp) and the action on the ticked records.
#pragma once

#include <cstdint>
#include <string>

#include "records/record_kind.hpp"

namespace tallibox {

// GET approve: a "SuperUser" chooses among everyone, anyone else among the employees it manages.
void ShowApprovalSelect(Request& request, const RecordKind& kind, const std::string& userId);
// GET delete: the same, but a login below "Manager" gets its own deletion list at once.
void ShowDeletionSelect(Request& request, const RecordKind& kind, const std::string& userId);
// POST approveList and deleteList: the posted employee's list.
void ListPostedForApproval(Request& request, const RecordKind& kind);
void ListPostedForDeletion(Request& request, const RecordKind& kind);
// POST approve and delete: the ticked records, then the list again. In one transaction, each
// record checked again as it stands now: one that is gone, or was approved meanwhile, is passed
// over; one that the login may not act on refuses the whole post with the Unauthorized Access
// page, and nothing is changed.
void ApproveTickedRecords(Request& request, const RecordKind& kind);
void DeleteTickedRecords(Request& request, const RecordKind& kind);

// A posted identifier for "0": the posted field, cut after its first "-" when it has one.
std::int32_t PostedIdentifier(Request& request, const std::string& given, const char* field);

}  // namespace tallibox
