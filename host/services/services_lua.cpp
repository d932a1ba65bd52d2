/*
 * Registers the utility, web request and WWW script types, in that order.
 */
#include "host/services/services_lua.h"

namespace AppFramework {

void RegisterServicesTypes(lua::State& L) {
  RegisterUtil(L);
  RegisterWebRequestManager(L);
  RegisterWWWManager(L);
}

}  // namespace AppFramework
