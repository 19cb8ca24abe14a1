/*
 * Supplies the store tests with two stores, the INI engine and the Windows functions, of which
 * only the second is marked as reference.
 */
#include "settings/ini/ini_profile_store.h"
#include "settings/kernel32/kernel32_profile_store.h"
#include "settings/stores.h"

namespace zolva::testing {

std::vector<NamedStore> AllStores() {
  std::vector<NamedStore> stores;
  stores.push_back({"ini", std::make_unique<IniProfileStore>(), false});
  stores.push_back({"kernel32", std::make_unique<Kernel32ProfileStore>(), true});
  return stores;
}

}  // namespace zolva::testing
