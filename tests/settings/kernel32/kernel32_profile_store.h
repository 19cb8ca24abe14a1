#pragma once
// The Windows profile-string functions themselves. The program uses the INI
// engine; this store is the reference the tests check it against on Windows.
#include "settings/profile_store.h"

namespace zolva {

class Kernel32ProfileStore final : public ProfileStore {
 public:
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view default_value, int buffer_size,
                        const std::filesystem::path& file) override;
  StoreWrite WriteString(std::string_view section, std::string_view key, std::string_view value,
                         const std::filesystem::path& file) override;
};

}  // namespace zolva
