/*
 * Reads and writes the host's boolean settings through one table, kKeys, that ties each key's name
 * to its HostSettings field. Both directions call load first: reading overlays the values it finds
 * on the defaults, while writing sets the table's keys in what was loaded and puts the whole text
 * back.
 */
#include "host/settings.h"

#include <glib.h>

#include <array>
#include <memory>
#include <string>
#include <system_error>

#include "platform/private_file.h"

namespace ombrix::host {

namespace {

constexpr const char* kGroup = "agent-host";

struct Key {
  const char* name;
  bool HostSettings::*field;
};

// A setting missing from this table is neither read nor written; the array's count must grow with
// it.
constexpr std::array<Key, 4> kKeys = {{
    {"keep-taking-jobs", &HostSettings::keep_taking_jobs},
    {"paused", &HostSettings::paused},
    {"told-keeps-taking-jobs", &HostSettings::told_keeps_taking_jobs},
    {"portal-autostart", &HostSettings::portal_autostart},
}};

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

product::Diagnostic unreadable(const std::filesystem::path& file, const std::string& why) {
  return {"could not read " + file.string() + ": " + why + "; using the default settings"};
}

// Loads the key file; nullptr and the reason when it is missing (empty
// reason), too large or not a key file.
KeyFilePtr load(const std::filesystem::path& file, std::string& reason) {
  std::error_code error;
  // The size is checked before parsing, so a huge file is not brought into memory; exactly 64 KiB
  // still passes.
  const auto size = std::filesystem::file_size(file, error);
  if (error) {
    if (error != std::errc::no_such_file_or_directory) reason = error.message();
    return nullptr;
  }
  if (size > kMaxSettingsBytes) {
    reason = "larger than " + std::to_string(kMaxSettingsBytes / 1024) + " KiB";
    return nullptr;
  }
  KeyFilePtr keys(g_key_file_new());
  GError* raw = nullptr;
  // Comments are kept because write_host_settings saves what is loaded here.
  if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_KEEP_COMMENTS, &raw)) {
    ErrorPtr failure(raw);
    reason = failure ? failure->message : "not a key file";
    return nullptr;
  }
  return keys;
}

}  // namespace

SettingsRead read_host_settings(const std::filesystem::path& file) {
  SettingsRead read;
  std::string reason;
  KeyFilePtr keys = load(file, reason);
  if (!keys) {
    if (!reason.empty()) read.problem = unreadable(file, reason);
    return read;
  }
  for (const Key& key : kKeys) {
    // A missing key is no problem: the field keeps its default.
    if (!g_key_file_has_key(keys.get(), kGroup, key.name, nullptr)) continue;
    GError* raw = nullptr;
    const gboolean value = g_key_file_get_boolean(keys.get(), kGroup, key.name, &raw);
    ErrorPtr failure(raw);
    // The getter gives false for a bad value as well, so the error decides. With paused=maybe and
    // keep-taking-jobs=true, paused keeps its default, keep_taking_jobs becomes true and the
    // problem names paused.
    if (failure) {
      // One line for the file, naming the first value that is wrong.
      if (!read.problem) read.problem = unreadable(file, std::string(key.name) + " is neither true nor false");
      continue;
    }
    read.settings.*key.field = value != FALSE;
  }
  return read;
}

std::optional<product::Diagnostic> write_host_settings(const std::filesystem::path& file,
                                                       const HostSettings& settings) {
  std::string ignored;
  // A missing, oversized or unreadable file leads to an empty key file here; the reason is not
  // reported.
  KeyFilePtr keys = load(file, ignored);
  if (!keys) keys.reset(g_key_file_new());  // a damaged file is replaced
  for (const Key& key : kKeys) g_key_file_set_boolean(keys.get(), kGroup, key.name, settings.*key.field);
  gsize length = 0;
  std::unique_ptr<gchar, decltype(&g_free)> text(g_key_file_to_data(keys.get(), &length, nullptr), g_free);
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (!error) error = platform::replace_private_file(file, std::string_view(text.get(), length));
  if (error) return product::Diagnostic{"could not keep the settings in " + file.string() + ": " + error.message()};
  return std::nullopt;
}

}  // namespace ombrix::host
