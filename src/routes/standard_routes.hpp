// The program's route table: the pages and forms of every subsystem.
#pragma once

#include "app/dispatch.hpp"

namespace tallibox {

Routes StandardRoutes();

}  // namespace tallibox
