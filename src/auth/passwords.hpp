// Passwords are stored as Argon2id hashes (libsodium, interactive limits) and never in the clear.
#pragma once

#include <string>
#include <string_view>

namespace tallibox {

// A password has 8 to 64 characters (not bytes: "é" is one), on every form, in the forms'
// scripts and in the site tool alike; a longer one is refused, never cut.
inline constexpr std::size_t kMinimumPasswordLength = 8;
inline constexpr std::size_t kMaximumPasswordLength = 64;

// Why a new password cannot be used, or the empty text when it can: blanks at either end (the
// login form drops them, so it could never be typed), fewer or more characters than the limits
// above, or one character repeated.
std::string NewPasswordProblem(std::string_view password);

std::string HashPassword(std::string_view password);
bool VerifyPassword(const std::string& hash, std::string_view password);
// Spends on a password what VerifyPassword spends on a stored one, for a user name that has no
// stored password: an unknown name then costs as much time as a known one and cannot be told
// from it by the answer's delay.
void VerifyPasswordOfNobody(std::string_view password);
// The hash that VerifyPasswordOfNobody checks against: of 32 random bytes that were thrown away,
// made at the limits of HashPassword, so that checking it costs what checking a stored one does.
inline constexpr const char* kNobodysPasswordHash =
    "$argon2id$v=19$m=65536,t=2,p=1$UuqCk1N3HoWVpCeTtCicOg$30O9GQ5kbwZdcbh//QIiU5zAcmbqg49groIzCE2l3Uo";
// True for a hash made with other limits than today's: it is re-hashed at the next login.
bool PasswordNeedsRehash(const std::string& hash);
// A random password of letters and digits that are hard to confuse.
std::string GeneratePassword(std::size_t length = 16);

}  // namespace tallibox
