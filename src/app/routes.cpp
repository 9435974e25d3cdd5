#include "app/dispatch.hpp"
#include "app/page_frame.hpp"

namespace tallibox {

// Each page adds its row here as it is built, in the order the dispatch compares them.
Routes StandardRoutes() {
  Routes routes;
  routes.post = {
      {"NOSUBMIT", ShowReadOnlyFormPage},
  };
  return routes;
}

}  // namespace tallibox
