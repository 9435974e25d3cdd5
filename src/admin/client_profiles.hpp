// Client profiles: the add and modify forms with their script, the select pages, the list, and
// the processors that add, store and delete profiles.
#pragma once

#include <cstdint>
#include <string>

namespace tallibox {

struct Request;

// The checks of the client profile forms, the script block and "</HEAD>".
void WriteClientProfileScript(Request& request);

void ShowAddProfileForm(Request& request, const std::string& userId);       // GET ADDPROFILE
void ShowModifyProfileSelect(Request& request, const std::string& userId);  // GET MODPROFILE
void ShowDeleteProfileSelect(Request& request, const std::string& userId);  // GET DELPROFILE
void ListProfiles(Request& request, const std::string& userId);             // GET LISTPROFILES

void AddProfile(Request& request);             // POST ADDPROFILE
void ShowModifyProfileForm(Request& request);  // POST MODPROFILE
void ModifyProfile(Request& request);          // POST MODPROFILE2
void DeleteProfile(Request& request);          // POST DELPROFILE

// A rate as typed, read as currency and rounded to cents the way the profile forms store it
// (written with two decimals and read back): 12.346 → 12.35, .5 → 0.50.
std::int64_t ProfileRate(const std::string& posted);

}  // namespace tallibox
