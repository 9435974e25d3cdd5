// Named points where a test build can make the program die at once, the way a kill or a power
// cut ends it mid-work: the crash tests name a point in the environment variable
// TALLIBOX_FAULT_POINT and check what the database and the files hold afterwards, and the login
// tests see by it which answers reach a point (the check of a password). Only a build
// with the tests (TALLIBOX_FAULT_POINTS defined) has them; in any other build FaultPoint is empty
// and nothing can trigger it. (Even in a test build no request can: the web server gives the
// program an environment of its own making.)
#pragma once

namespace tallibox {

#ifdef TALLIBOX_FAULT_POINTS
// Kills the process with SIGKILL when TALLIBOX_FAULT_POINT names this point.
void FaultPoint(const char* name);
#else
inline void FaultPoint(const char*) {}
#endif

}  // namespace tallibox
