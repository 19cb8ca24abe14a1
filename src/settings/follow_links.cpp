#include "settings/follow_links.h"

#include <system_error>

namespace zolva {

Result<std::filesystem::path> FollowLinks(std::filesystem::path file) {
  // As many hops as the systems allow before they report a loop.
  constexpr int kMaxHops = 40;
  for (int hops = 0; hops < kMaxHops; ++hops) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, error))) return file;
    const std::filesystem::path target = std::filesystem::read_symlink(file, error);
    if (error) return Failure{error.message()};
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
  return Failure{std::make_error_code(std::errc::too_many_symbolic_link_levels).message()};
}

}  // namespace zolva
