/*
 * Supplies the store tests with a single store, the INI engine, not marked as reference.
 */
#include "settings/ini/ini_profile_store.h"
#include "settings/stores.h"

namespace zolva::testing {

std::vector<NamedStore> AllStores() {
  std::vector<NamedStore> stores;
  stores.push_back({"ini", std::make_unique<IniProfileStore>(), false});
  return stores;
}

}  // namespace zolva::testing
