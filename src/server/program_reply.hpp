// Serving a request with the program: the form split into the profile's sections, the profile
// and its files written into the request's folder, the program run under its time limit, and
// its output file turned into the reply.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "server/access_log.hpp"
#include "server/program_runner.hpp"
#include "server/replies.hpp"
#include "server/resident_programs.hpp"
#include "server/request_folders.hpp"
#include "server/routing.hpp"
#include "server/wincgi_profile.hpp"

namespace tallibox::server {

class Connection;

// One request's program run, handed from its connection to a worker thread and back.
struct ProgramWork {
  std::shared_ptr<Connection> connection;  // gets the reply
  CgiCall call;
  std::unique_ptr<RequestFolder> folder;   // the request's files
  bool bodyInFile = false;                 // the body is in the folder's "content" file
  FormKind form = FormKind::None;
  std::string contentType;                 // the request's, naming a multipart form's boundary
};

// What every run shares.
struct ProgramSetup {
  std::string program;       // the program's file
  std::string settingsFile;  // passed on in VENDRAKE_INI
  std::chrono::milliseconds timeLimit{0};
  RunningPrograms* running = nullptr;  // killed when the server stops
  AccessLog* log = nullptr;            // gets the program's standard error
  // When set, the requests go to these resident programs instead of a program run for each.
  ResidentPrograms* resident = nullptr;
};

// The environment the program gets: the settings file in VENDRAKE_INI, and the server's TZ.
std::vector<std::string> ProgramEnvironment(const std::string& settingsFile);

// Runs the program for `work` and answers with its output; a request the profile cannot
// describe gets 400, a program that cannot start 500, one that gives no answer 502, one that
// takes too long 504.
Reply ServeProgram(ProgramWork& work, const ProgramSetup& setup);

}  // namespace tallibox::server
