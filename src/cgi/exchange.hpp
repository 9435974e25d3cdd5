// One request and its response as the CGI layer sees them: the request's variables read from
// the profile, and the response being written. The application's request object extends it
// with what it opens for the request (settings, database), which it releases before the
// response is written.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "cgi/cgi_request.hpp"

namespace tallibox {

struct ResponseOutput {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file;  // open from the middle of intake to the end
  std::string buffer;                        // the lines written so far
  // The Content-Security-Policy sources of the scripts written so far (AllowScriptSources).
  std::string scriptSources;

  bool IsOpen() const { return file != nullptr; }
};

struct Exchange {
  CgiRequest cgi;
  ResponseOutput output;

  Exchange() = default;
  Exchange(Exchange&&) = default;
  Exchange& operator=(Exchange&&) = default;
  virtual ~Exchange() = default;
  // Closes what the application opened for the request; a failed request's open transaction
  // is rolled back here, before the fatal-error page is written.
  virtual void ReleaseResources() {}
};

}  // namespace tallibox
