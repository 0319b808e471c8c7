#pragma once
// A private folder for the targets that read or look at files, made once per
// process and left to the system's temporary-file cleaning (a fuzzer process
// ends by crashing or by being stopped).

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace fuzz {

inline const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) __builtin_trap();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

}  // namespace fuzz
