// The timesheet as a record kind: what the shared record pages (records/) need to know of it.
#pragma once

#include "records/record_kind.hpp"

namespace tallibox {

extern const RecordKind kTimesheets;

}  // namespace tallibox
