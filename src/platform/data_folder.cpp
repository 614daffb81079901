#include "platform/data_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/log.hpp"

namespace ht {
namespace {

constexpr const char* kAppFolder = "hordetown";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::filesystem::path HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  // A service or a stripped environment may have no $HOME; the user database still knows it.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] != '\0') {
    return pw->pw_dir;
  }
  return {};
}

}  // namespace

std::filesystem::path ResolveDataFolder(const std::string& override_dir) {
  if (!override_dir.empty()) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(override_dir, ec);
    return ec ? std::filesystem::path(override_dir) : absolute;
  }
  // The XDG rules say a relative value is invalid and must be ignored.
  const std::filesystem::path xdg = Env("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.is_absolute()) return xdg / kAppFolder;
  const std::filesystem::path home = HomeFolder();
  if (home.empty()) return {};
  return home / ".local" / "share" / kAppFolder;
}

bool EnsureFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  if (!ec && std::filesystem::is_directory(folder, ec)) return true;
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  Log::Error("cannot create the data folder '{}': {}", folder.string(), ec.message());
  return false;
}

}  // namespace ht
