// The failure raised while serving a request, and the unwinding that ends a request early.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tallibox {

// Numbers at or below 32756 belong to the platform and the database engine; numbers above it are
// this system's own. The platform numbers are the classic run-time numbers for the same faults.
inline constexpr std::int32_t kFailureInvalidArgument = 5;      // "Invalid procedure call or argument"
inline constexpr std::int32_t kFailureOverflow = 6;             // "Overflow"
inline constexpr std::int32_t kFailureSubscriptOutOfRange = 9;  // "Subscript out of range"
inline constexpr std::int32_t kFailureTypeMismatch = 13;        // "Type mismatch"
inline constexpr std::int32_t kFailureInternalError = 51;       // "Internal error"
inline constexpr std::int32_t kFailureFileNotFound = 53;        // "File not found"
inline constexpr std::int32_t kFailurePastEndOfFile = 62;       // "Input past end of file"
inline constexpr std::int32_t kFailureFileAccess = 75;          // "Path/File access error"
inline constexpr std::int32_t kFailureInvalidNull = 94;         // "Invalid use of Null"
inline constexpr std::int32_t kFailureNoCurrentRecord = 3021;   // "No current record"
inline constexpr std::int32_t kFailureTooFewParameters = 3061;  // "Too few parameters. Expected n."
inline constexpr std::int32_t kFailureItemNotFound = 3265;      // "Item not found in this collection"
inline constexpr std::int32_t kLastPlatformFailure = 32756;
inline constexpr std::int32_t kFailureUnknownFormField = 32757;

class RequestFailure : public std::runtime_error {
 public:
  RequestFailure(std::int32_t number, const std::string& description)
      : std::runtime_error(description), number_(number) {}

  std::int32_t Number() const { return number_; }
  std::string Description() const { return what(); }

 private:
  std::int32_t number_;
};

// Thrown by EndRequest: unwinds straight to RunRequest, which writes what the page wrote so far.
// Deliberately not a std::exception, so that no handler catches it by accident.
struct RequestEnded {};

}  // namespace tallibox
