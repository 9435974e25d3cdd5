/*
 * Makes and spends the forms' one-time tokens: NewFormToken writes 16 random bytes as 32 hex
 * digits, and UseFormToken checks a posted token's shape, clears tokens older than kKeptDays, then
 * inserts the token.
 */
#include "records/form_tokens.hpp"

#include <sodium.h>

#include <stdexcept>

#include "app/dates.hpp"
#include "cgi/cgi_request.hpp"
#include "db/database.hpp"
#include "platform/request_failure.hpp"
#include "records/form_token_queries.hpp"

namespace tallibox {
namespace {

constexpr std::size_t kTokenBytes = 16;
constexpr int kKeptDays = 366;

}  // namespace

std::string NewFormToken() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialized");
  unsigned char random[kTokenBytes];
  randombytes_buf(random, sizeof random);
  char hex[kTokenBytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  return hex;
}

FormTokenUse UseFormToken(Database& db, const CgiRequest& cgi, const CalendarDate& today) {
  if (!FormHasField(cgi, kFormTokenField)) return FormTokenUse::Absent;
  const std::string token = FormValue(cgi, kFormTokenField);
  // sodium_bin2hex writes lower-case digits, so any other length or letter cannot be a token this
  // program issued.
  if (token.size() != kTokenBytes * 2 ||
      token.find_first_not_of("0123456789abcdef") != std::string::npos) {
    throw RequestFailure(kFailureTypeMismatch, "Type mismatch");
  }
  db.Prepare(kClearOldFormTokens, "ClearFormTokens")
      .Bind(":before", IsoDate(AddDays(today, -kKeptDays)))
      .Run();
  Statement use = db.Prepare(kUseFormToken, "UseFormToken");
  use.Bind(":token", token).Bind(":today", IsoDate(today));
  // True only when the insert returned its row, that is, when the token was not stored before.
  const bool fresh = use.Step();
  use.Finish();
  return fresh ? FormTokenUse::Fresh : FormTokenUse::AlreadyUsed;
}

}  // namespace tallibox
