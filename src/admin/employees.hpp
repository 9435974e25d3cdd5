// Employee records: the Add Employee and Add Manager forms with their script, adding, modifying,
// deleting and listing employees.
#pragma once

#include <string>

namespace tallibox {

struct Request;

// The checks of the employee forms, the script block and "</HEAD>".
void WriteEmployeeFormScript(Request& request);

void ShowAddEmployeeForm(Request& request, const std::string& userId);   // GET ADDEMPLOYEE
void ShowAddManagerForm(Request& request, const std::string& userId);    // GET ADDMANAGER
void ShowModifyEmployeeSelect(Request& request, const std::string& userId);  // GET MODEMPLOYEE
void ShowDeleteEmployeeSelect(Request& request, const std::string& userId);  // GET DELEMPLOYEE
void ListEmployees(Request& request, const std::string& userId);        // GET LISTEMPLOYEES

void AddEmployee(Request& request);             // POST ADDEMPLOYEE
void AddManager(Request& request);              // POST ADDMANAGER
void ShowModifyEmployeeForm(Request& request);  // POST MODEMPLOYEE
void ModifyEmployee(Request& request);          // POST MODEMPLOYEE2
void DeleteEmployee(Request& request);          // POST DELEMPLOYEE

}  // namespace tallibox
