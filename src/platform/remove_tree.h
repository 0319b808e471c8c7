#pragma once
// Removing a directory that a child process may have filled with anything: no
// symbolic link is followed, a directory that its owner may not read, write or
// search is given those rights as the removal descends (tools leave read-only
// folders behind, as Go's module cache does), and what cannot be removed is
// left while the rest goes on; so is anything more than 256 levels down. Only
// system calls and no allocation, so that a process forked from a
// multi-threaded program may call these too.

namespace ombrix::platform {

// Removes everything in the open directory `directory`: its other entries first
// (files before directories), and the entry `last` (null: none) only once all
// the others have gone. True when the directory is empty afterwards.
bool empty_directory(int directory, const char* last) noexcept;

// Empties the directory `name` in the open directory `parent` (AT_FDCWD: `name`
// is a path) as empty_directory() does and then removes it. A symbolic link at
// `name` is not followed (nor removed). True when it is gone, also when it was
// never there.
bool remove_directory_at(int parent, const char* name, const char* last) noexcept;

}  // namespace ombrix::platform
