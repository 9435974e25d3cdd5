#include "app/resident_program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <optional>
#include <string>

#include "app/request.hpp"
#include "cgi/response.hpp"
#include "platform/resident_protocol.hpp"

namespace tallibox {
namespace {

// The database connection kept between requests, with the identity of the file it opened.
class KeptDatabase {
 public:
  // The connection for a request on the database at `path`: the kept one when it was opened at
  // that path and the file there is still that one; else a new one, which fails as the program
  // run for the request would fail to open it.
  // A database on a server is the one its address names: the connection is kept while the
  // address stays the same.
  std::optional<Database> Lend(const std::string& path) {
    struct stat now {};
    const bool onServer = IsPostgresUri(path);
    const bool found = !onServer && stat(path.c_str(), &now) == 0;
    const bool same = onServer || (found && now.st_dev == device_ && now.st_ino == inode_);
    if (db_ && !(path == path_ && same)) db_.reset();
    if (!db_) {
      // The file is known by what was at the path before it was opened: a file put in its place
      // meanwhile is found different by the next request, which opens it again.
      db_.emplace(Database::Open(path));
      path_ = path;
      device_ = found ? now.st_dev : 0;
      inode_ = found ? now.st_ino : 0;
    }
    std::optional<Database> lent = std::move(db_);
    db_.reset();
    return lent;
  }

  // Keeps the request's connection when the request left it idle; closes it otherwise.
  void TakeBack(std::optional<Database>& db) {
    if (db && db->ReturnToIdle()) db_ = std::move(db);
    db.reset();
  }

 private:
  std::optional<Database> db_;
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// A request that borrows the kept connection and gives it back when it ends.
struct ResidentRequest : Request {
  explicit ResidentRequest(KeptDatabase& keeper) : kept(keeper) {}
  ~ResidentRequest() override { kept.TakeBack(db); }
  ResidentRequest(const ResidentRequest&) = delete;
  ResidentRequest& operator=(const ResidentRequest&) = delete;

  void OpenDatabase(const std::string& path) override { db = kept.Lend(path); }
  void ReleaseResources() override { kept.TakeBack(db); }

  KeptDatabase& kept;
};

// Points standard error at `path` (the request's file for it), or at `quiet` when it is empty or
// cannot be opened.
void SendErrorsTo(const std::string& path, int quiet) {
  const int file = path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  dup2(file >= 0 ? file : quiet, STDERR_FILENO);
  if (file >= 0) close(file);
  // A failed write to an earlier request's file must not silence this one's.
  std::cerr.clear();
}

}  // namespace

int ServeResident(int socket, const Routes& routes) {
  // Killed with the server, should it be killed outright while a request runs here; idle, this
  // program ends anyway when the socket ends.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  KeptDatabase kept;
  std::string message(kResidentMessageBytes, '\0');
  SendErrorsTo({}, quiet);
  while (true) {
    const ssize_t got = recv(socket, message.data(), message.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0 ? 0 : 1;
    const auto call = ParseResidentCall(std::string_view(message.data(), static_cast<std::size_t>(got)));
    if (!call) return 1;
    SendErrorsTo(call->errorsFile, quiet);
    int status = 0;
    {
      ResidentRequest request(kept);
      status = RunRequest(request, call->profile, [&] { RunApplication(request, routes); });
    }
    SendErrorsTo({}, quiet);
    const std::string answer = ResidentAnswerMessage(status);
    if (send(socket, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) return 1;
  }
}

}  // namespace tallibox
