/*
 * Lists, in the order to try, where each program may find the other; whether a candidate exists is
 * left to the caller.
 */
#include "program/program_paths.h"

#include "product/identity.h"

namespace ombrix::program {

std::vector<std::filesystem::path> window_program_candidates(const std::filesystem::path& launcher) {
  const std::filesystem::path dir = launcher.parent_path();
  const std::filesystem::path name(product::kWindowProgramName);
  return {dir / name, (dir / ".." / "libexec" / product::kLibexecFolder / name).lexically_normal()};
}

std::vector<std::filesystem::path> launcher_candidates(const std::filesystem::path& window_program) {
  const std::filesystem::path dir = window_program.parent_path();
  const std::filesystem::path name(product::kPackageName);
  // Two levels up, against one above, because the installed window program has its own folder
  // inside libexec.
  return {dir / name, (dir / ".." / ".." / "bin" / name).lexically_normal()};
}

}  // namespace ombrix::program
