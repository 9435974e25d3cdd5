// Database compaction: a copy of the database kept as Tallibox.bak, then the database rebuilt in
// place while other requests keep it open.
#pragma once

#include <string>

namespace tallibox {

struct Request;

// How long the compaction waits for another request's lock before it gives the in-use page.
inline constexpr int kCompactionBusyMilliseconds = 2000;

// GET COMPACTDBASE.
void RunCompaction(Request& request, const std::string& userId);

}  // namespace tallibox
