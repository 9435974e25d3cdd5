// The pages that every record kind has, as rows of the route table: the submission of its form,
// the Modify select page, a record read-only and to be sent again, the week's record or list,
// approval, deletion and the export.
#pragma once

#include "records/record_kind.hpp"

namespace tallibox {

struct Routes;

// `submit` stores the kind's posted form.
void AddRecordRoutes(Routes& routes, const RecordKind& kind, void (*submit)(Request& request));

}  // namespace tallibox
