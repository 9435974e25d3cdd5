/*
 * Checks new passwords against the length and content rules, and hashes and verifies passwords
 * with libsodium's crypto_pwhash string format at its interactive limits. It can also generate
 * random passwords. Every entry point calls sodium_init first; libsodium reports an earlier
 * initialization as success, so repeating the call costs nothing.
 */
#include "auth/passwords.hpp"

#include <sodium.h>

#include <stdexcept>

#include "platform/fault_points.hpp"

namespace tallibox {
namespace {

void InitializeSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialized");
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The characters of a UTF-8 text: every byte but the continuation bytes (10xxxxxx) begins one.
std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    // For example, "é" is the bytes 0xC3 0xA9; only 0xC3 is counted, so the word gives a count of
    // 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

std::string NewPasswordProblem(std::string_view password) {
  // The blank test needs at least one character, since it reads the front and back of the
  // password.
  if (!password.empty() && (IsBlank(password.front()) || IsBlank(password.back()))) {
    return "the password cannot begin or end with a blank";
  }
  const std::size_t length = CharacterCount(password);
  // The limits apply to characters, not bytes, so multibyte letters are not penalised.
  if (length < kMinimumPasswordLength || length > kMaximumPasswordLength) {
    return "the password must have " + std::to_string(kMinimumPasswordLength) + " to " +
           std::to_string(kMaximumPasswordLength) + " characters";
  }
  // A result of npos means every byte equals the first, as in "aaaaaaaa".
  if (password.find_first_not_of(password.front()) == std::string_view::npos) {
    return "the password cannot be one character repeated";
  }
  return {};
}

std::string HashPassword(std::string_view password) {
  InitializeSodium();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  // crypto_pwhash_str writes a NUL-terminated text, and the std::string stops at that terminator.
  return hash;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
  InitializeSodium();
  // The login tests stop the program here to see which answers check a password.
  FaultPoint("password-verification");
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void VerifyPasswordOfNobody(std::string_view password) {
  // The result is discarded; the call exists only to spend the same time as a real check.
  VerifyPassword(kNobodysPasswordHash, password);
}

bool PasswordNeedsRehash(const std::string& hash) {
  InitializeSodium();
  // A nonzero result means the stored hash was made with other limits, so CheckPassword hashes the
  // password again.
  return crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
}

std::string GeneratePassword(std::size_t length) {
  InitializeSodium();
  // The alphabet leaves out the look-alikes l, o, I, O, 0 and 1.
  static constexpr char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string password;
  for (std::size_t i = 0; i < length; ++i) {
    // sizeof minus one excludes the terminating NUL, and randombytes_uniform picks an index
    // without modulo bias.
    password += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  }
  return password;
}

}  // namespace tallibox
