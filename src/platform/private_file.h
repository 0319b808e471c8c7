#pragma once
// Writing a file that only its owner may read: the pairing's device token, a
// job's tool-server token and its instructions; and folders that only their
// owner may open.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ombrix::platform {

// Makes the folder at `path` with its parents when missing, and takes every
// permission of group and others off it, whatever an earlier version or a
// person left there. The error that stopped it, or none.
[[nodiscard]] std::error_code make_private_folder(const std::filesystem::path& path);

// Writes `content` to `path`, created with mode 0600 or truncated when it
// exists. A symbolic link at `path` is never followed (the write fails), and an
// existing file that others could read loses those permission bits first. The
// error that stopped it, or none; a failed close counts, since the data may not
// have reached the disk.
[[nodiscard]] std::error_code write_private_file(const std::filesystem::path& path, std::string_view content);

// Replaces the file at `path` with one (mode 0600) that holds `content`, all
// at once: the content goes to a new file beside it, which is flushed to disk
// and then renamed over `path`. Whatever stops it (a full disk, say) leaves
// the old file as it was; whatever sits at `path`, a symbolic link included,
// is replaced and never followed.
[[nodiscard]] std::error_code replace_private_file(const std::filesystem::path& path, std::string_view content);

// Reads the regular file at `path` when it holds at most `limit` bytes. It is
// opened without following a link at `path` and without waiting (a FIFO put in
// its place neither holds the caller nor counts), and never read past the
// limit (a file that grows without end is not waited out). Nothing when it is
// missing, not a regular file, larger or unreadable.
[[nodiscard]] std::optional<std::string> read_private_file(const std::filesystem::path& path, std::size_t limit);

// What read_own_file() found: the content, or why there is none, as a short
// phrase for a diagnostic line ("a symbolic link", "too large", ...).
struct OwnFile {
  std::optional<std::string> content;
  std::string why;
};

// Reads as read_private_file() does, and only a file that this user owns: in
// a folder that only this program writes, another user's file was put there
// by someone else and is not to be trusted as ours.
[[nodiscard]] OwnFile read_own_file(const std::filesystem::path& path, std::size_t limit);

// Removes the file at `path` only if its content, read as read_private_file()
// reads it, is one that `holds` accepts, and only while the name still leads
// to the file that was read: a file another process put there meanwhile (by
// replace_private_file(), say) stays. The error that stopped a removal, or none
// (a missing file, or one that is kept, is not an error).
[[nodiscard]] std::error_code remove_private_file_if(const std::filesystem::path& path, std::size_t limit,
                                                     const std::function<bool(std::string_view)>& holds);

}  // namespace ombrix::platform
