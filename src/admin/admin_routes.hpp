// The administration pages and forms, as rows of the route table.
#pragma once

namespace tallibox {

struct Routes;

void AddAdminRoutes(Routes& routes);

}  // namespace tallibox
