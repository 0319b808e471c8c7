#pragma once
// Test support: a private temporary directory, removed with everything in it,
// and small shell programs written into it.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace ombrix::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  // Writes `body` under `name` with the permission bits `mode`; returns the path.
  std::filesystem::path write(const std::filesystem::path& name, std::string_view body, mode_t mode = 0644) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << body;
    chmod(file.c_str(), mode);
    return file;
  }

  // An executable /bin/sh program with `body` after the interpreter line.
  std::filesystem::path script(const std::filesystem::path& name, std::string_view body) const {
    return write(name, "#!/bin/sh\n" + std::string(body) + "\n", 0755);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace ombrix::testing
