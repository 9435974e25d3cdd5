// The SQL of the forms' one-time tokens.
#pragma once

namespace tallibox {

// Gives a row only when the token was not used before.
inline constexpr const char* kUseFormToken =
    "INSERT INTO UsedFormTokens (Token, Used) VALUES (:token, :today) "
    "ON CONFLICT (Token) DO NOTHING RETURNING Token";
inline constexpr const char* kClearOldFormTokens = "DELETE FROM UsedFormTokens WHERE Used < :before";

}  // namespace tallibox
