// The program kept running between requests (`tallibox --worker FD`, started by tallibox-server):
// it serves one request after another through the same path as a program run for one request,
// each with a request object of its own, and keeps between them only what belongs to no request:
// the routes and the script blocks (built in), and the open database connection. The settings
// file is read for every request, as a program run for one request reads it. The connection is
// opened again when the `Database` setting names another file or the file at its path is no
// longer the one it has open, and it is kept only when the request left it idle (no transaction,
// no statement open): otherwise it is closed, which undoes whatever the request left open.
#pragma once

#include "app/dispatch.hpp"

namespace tallibox {

// Serves the requests that come on `socket` (platform/resident_protocol.hpp), one at a time,
// until the socket ends: the server closed it, or the server is gone (this process is killed with
// it). Returns the exit status: 0 when the socket ended, 1 when it failed.
int ServeResident(int socket, const Routes& routes);

}  // namespace tallibox
