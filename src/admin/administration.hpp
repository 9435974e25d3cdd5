// The administration page, and the Change Password page that every employee can open.
#pragma once

#include <string>
#include <string_view>

namespace tallibox {

struct Request;

// GET ADMIN: the administration functions of the employee's level; a "User" gets the Change
// Password page in its place.
void ShowAdministrationPage(Request& request, const std::string& userId);

// Message codes of the Change Password page.
enum ChangePasswordMessage {
  kNoMessage = 0,
  kInvalidPassword = 1,
  kPasswordsDoNotMatch = 2,
  kPasswordRefused = 3,  // the new password cannot be used; `problem` says why
};

void ShowChangePasswordPage(Request& request, const std::string& userId, int message,
                            std::string_view problem = {});

// POST CHANGEPASSWORD: the old password checked, the new one stored as a hash, and the
// employee's other sessions ended.
void ChangePassword(Request& request);

}  // namespace tallibox
