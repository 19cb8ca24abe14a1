#pragma once
// The profile stores of this platform: the INI engine everywhere, and on
// Windows the kernel32 functions as the reference.
#include <memory>
#include <string>
#include <vector>

#include "settings/profile_store.h"

namespace zolva::testing {

struct NamedStore {
  std::string name;
  std::unique_ptr<ProfileStore> store;
  bool is_reference;  // the system's own functions
};

std::vector<NamedStore> AllStores();

}  // namespace zolva::testing
