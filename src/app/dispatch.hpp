// The application's half of a request: settings, database, response headers, and exactly one
// handler chosen by the selector through the GET and POST tables.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/access.hpp"

namespace tallibox {

struct Request;

// The numbers a GET path carries, converted and passed on as decimal text ("007" gives "7").
struct GetArguments {
  std::string UserID;
  std::string RecordID;  // the four record selectors only
};

enum class GetPath {
  None,           // nothing after the selector is read (the login page)
  UserId,         // /SELECTOR/USERID
  RecordUserId,   // /SELECTOR/ID/USERID; a missing third segment counts as 0
};

struct GetRoute {
  std::string selector;
  std::optional<int> page;  // page number for AuthorizePage, none for the login page
  GetPath path;
  Access access;  // who may open the page; checked against the path's UserID
  std::function<void(Request&, const GetArguments&)> handler;
};

struct PostRoute {
  std::string selector;
  Access access;  // who may send the form; checked against its UserID field
  std::function<void(Request&)> handler;
};

struct Routes {
  std::vector<GetRoute> get;
  std::vector<PostRoute> post;
  // Runs before every GET page that has a page number; returns only when the page may be shown.
  std::function<void(Request&, int page)> authorize;
  // Runs before every POST handler; returns only when the form may come from this site.
  std::function<void(Request&)> authorizePost;
  // Runs before every handler but the public ones; returns only when the request's login may
  // act as the UserID (decimal text) with the access the route declares.
  std::function<void(Request&, const std::string& userId, Access)> requireAccess;
};


void RunApplication(Request& request, const Routes& routes);

// GET path grammar: cuts request.Selector down to its first segment and returns the second and
// third segments (the third absent when there is no second slash). Fails when the selector has
// no slash at all, unless it is empty or "COPYRIGHT".
struct GetSegments {
  std::string second;
  std::optional<std::string> third;
};
GetSegments ParseGetSelector(std::string& selector);

void DispatchGet(Request& request, const Routes& routes);
void DispatchPost(Request& request, const Routes& routes);
void EmitPostErrorBlock(Request& request, int number, const std::string& description);

}  // namespace tallibox
