#include "app/dispatch.hpp"

namespace tallibox {

// Each page adds its row here as it is built, in the order the dispatch compares them.
Routes StandardRoutes() {
  Routes routes;
  return routes;
}

}  // namespace tallibox
