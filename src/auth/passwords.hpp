// Passwords are stored as Argon2id hashes (libsodium, interactive limits) and never in the clear.
#pragma once

#include <string>
#include <string_view>

namespace tallibox {

inline constexpr std::size_t kMinimumPasswordLength = 8;

// Why a new password cannot be used, or the empty text when it can: blanks at either end (the
// login form drops them, so it could never be typed), fewer than kMinimumPasswordLength
// characters, or one character repeated.
std::string NewPasswordProblem(std::string_view password);

std::string HashPassword(std::string_view password);
bool VerifyPassword(const std::string& hash, std::string_view password);
// True for a hash made with other limits than today's: it is re-hashed at the next login.
bool PasswordNeedsRehash(const std::string& hash);
// A random password of letters and digits that are hard to confuse.
std::string GeneratePassword(std::size_t length = 16);

}  // namespace tallibox
