// The queries of client profiles that several subsystems share: the administrator's profile pages
// and the timesheet form and submission.
#pragma once

namespace tallibox {

// Profiles in the order of their clients, without regard to case, as the timesheet form lists
// them; profiles of one client in the order they were added.
inline constexpr const char* kProfilesByClient =
    "SELECT * FROM ClientProfiles ORDER BY UPPER(Client), Client, ProfileID";
inline constexpr const char* kProfileById = "SELECT * FROM ClientProfiles WHERE ProfileID = :id";

}  // namespace tallibox
