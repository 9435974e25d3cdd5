// The expense report pages and forms, as rows of the route table.
#pragma once

namespace tallibox {

struct Routes;

void AddExpenseRoutes(Routes& routes);

}  // namespace tallibox
