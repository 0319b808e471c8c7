#pragma once
// Where the two programs find each other. ombrix-desktop (display-free) is
// installed in bin; ombrix-desktop-window beside it in a build folder, or in
// <prefix>/libexec/ombrix-desktop/ once installed. Pure path arithmetic.

#include <filesystem>
#include <vector>

namespace ombrix::program {

// Where the window program may be, given the launcher's own path, in the
// order to try: beside it, then in ../libexec/ombrix-desktop/.
[[nodiscard]] std::vector<std::filesystem::path> window_program_candidates(const std::filesystem::path& launcher);

// Where the launcher may be, given the window program's own path, for a window
// started without the launcher telling it: beside it, then ../../bin/.
[[nodiscard]] std::vector<std::filesystem::path> launcher_candidates(const std::filesystem::path& window_program);

}  // namespace ombrix::program
