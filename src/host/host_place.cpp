/*
 * Fills a HostPlace from the base directories. Each path is set only when its directory is found;
 * otherwise it stays empty, and the host then does without that file.
 */
#include "host/host_place.h"

#include "host/autostart.h"
#include "product/identity.h"

namespace ombrix::host {

HostPlace host_place(url::Url origin, const platform::BaseDirEnvironment& dirs, std::filesystem::path launcher,
                     bool sandboxed) {
  HostPlace place{std::move(origin), std::nullopt, std::nullopt, std::move(launcher), autostart_entry_path(dirs),
                  sandboxed};
  if (auto data = platform::data_dir(dirs, product::kAppId)) place.pairing_file = *data / "agents.json";
  if (auto config = platform::config_dir(dirs, product::kAppId)) place.settings_file = *config / "settings.ini";
  // The journal goes under the package name, not the application id used above.
  if (auto state = platform::state_dir(dirs, product::kPackageName)) place.journal_folder = *state / "journal";
  return place;
}

}  // namespace ombrix::host
