// The timesheet pages and forms, as rows of the route table.
#pragma once

namespace tallibox {

struct Routes;

void AddTimesheetRoutes(Routes& routes);

}  // namespace tallibox
