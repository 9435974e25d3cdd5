// One request: the parsed profile, the site settings, the open database and the response being
// written. Handlers take it by reference; nothing of a request lives in globals.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/database.hpp"
#include "app/settings.hpp"
#include "cgi/cgi_request.hpp"

namespace tallibox {

struct ResponseOutput {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file;  // open from the middle of intake to the end
  std::string buffer;                        // the lines written so far

  bool IsOpen() const { return file != nullptr; }
};

struct Request {
  CgiRequest cgi;
  ResponseOutput output;
  SiteSettings settings;
  std::string Selector;
  std::optional<Database> db;
};

}  // namespace tallibox
