/*
 * Kills the process with SIGKILL, which cannot be caught or handled, when TALLIBOX_FAULT_POINT
 * equals the point's name.
 */
#include "platform/fault_points.hpp"

#ifdef TALLIBOX_FAULT_POINTS

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace tallibox {

void FaultPoint(const char* name) {
  const char* chosen = std::getenv("TALLIBOX_FAULT_POINT");
  if (chosen != nullptr && std::strcmp(chosen, name) == 0) kill(getpid(), SIGKILL);
}

}  // namespace tallibox

#endif
