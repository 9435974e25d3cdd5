// The GET path: the logical path turned into the selector and its segments, and the segments
// read as the numbers that the routes' path shapes carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/dispatch.hpp"
#include "cgi/conversions.hpp"
#include "platform/profile_file.hpp"
#include "platform/request_failure.hpp"

using namespace tallibox;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// A segment as the dispatch passes it on: its number as decimal text, read back the same.
void CheckNumber(const std::string& segment) {
  try {
    const std::int32_t value = ToInt32(segment);
    Require(ToInt32(std::to_string(value)) == value);
  } catch (const RequestFailure& failure) {
    Require(failure.Number() == kFailureTypeMismatch || failure.Number() == kFailureOverflow);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  // As RunApplication makes the selector of the logical path.
  std::string selector = UpperAscii(path.empty() ? path : path.substr(1));
  const std::string whole = selector;
  GetSegments segments;
  try {
    segments = ParseGetSelector(selector);
  } catch (const RequestFailure& failure) {
    Require(failure.Number() == kFailureInvalidArgument);
    Require(whole.find('/') == std::string::npos);
    return 0;
  }
  Require(selector.find('/') == std::string::npos);
  if (whole.empty() || whole == "COPYRIGHT") {
    Require(selector == whole && segments.second.empty() && !segments.third);
    return 0;
  }
  // The pieces put back together give the whole selector again.
  std::string joined = selector + "/" + segments.second;
  if (segments.third) joined += "/" + *segments.third;
  Require(joined == whole);
  Require(segments.second.find('/') == std::string::npos);

  CheckNumber(segments.second);
  if (segments.third) CheckNumber(*segments.third);
  return 0;
}
