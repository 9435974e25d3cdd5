// What the submissions of both kinds share: the step that lets a re-submitted record be replaced,
// and where a stored record stands, as the kinds' writers store it.
#pragma once

#include <cstdint>
#include <string>

#include "records/record_kind.hpp"

namespace tallibox {

// The first step of a submission, inside the transaction that stores the new version: the stored
// record that a re-submission replaces (`earlier`; 0 for a new record) is deleted, so that the
// new version takes its place, whole, under a new number, or nothing changes. A record of another
// employee ends the request with the Unauthorized Access page; one that is gone has nothing to
// replace. Returns false, having written the page that says so, when the record has been
// approved meanwhile: then nothing may be stored.
bool RemoveReplacedRecord(Request& request, const RecordKind& kind, std::int32_t earlier,
                          std::int64_t employeeId, const std::string& userId);

// Where a stored record stands: approved, exported, and when. A submitted record is neither.
struct RecordStatus {
  bool approved = false;
  std::string dateApproved;  // ISO date, when approved
  bool interfaced = false;
  std::string dateInterfaced;  // ISO date, when exported
};

// Binds :approved, :dateApproved, :interfaced and :dateInterfaced (the dates NULL when not).
void BindRecordStatus(Statement& insert, const RecordStatus& status);

}  // namespace tallibox
