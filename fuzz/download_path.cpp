// The name a download is saved under, from the web view's suggestion (the
// first line) and the download's URL (the rest), in a folder where a few names
// are taken. Whatever the suggestion, the file lands in that folder under a
// name that neither hides nor climbs.

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fuzz_input.h"
#include "scratch_dir.h"
#include "window/downloads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path dir = fuzz::scratch_dir() / "downloads";
    std::filesystem::create_directories(dir);
    for (const char* taken : {"report.pdf", "report (1).pdf", "ombrix-download", "a"}) std::ofstream(dir / taken);
    return dir;
  }();
  static const ombrix::url::Url fallback =
      std::get<ombrix::url::Url>(ombrix::url::Url::parse("https://ombrix.app/files/export"));

  const auto [suggested, url_text] = fuzz::split_first_line(fuzz::text(data, size));
  const ombrix::url::ParseResult parsed = ombrix::url::Url::parse(url_text);
  const ombrix::url::Url* url = ombrix::url::as_url(parsed);
  const std::filesystem::path proposed = std::filesystem::path("/tmp/suggestion") / std::string(suggested);
  const std::filesystem::path path = ombrix::window::download_path(folder, proposed, url ? *url : fallback);

  const std::string name = path.filename().string();
  if (path.parent_path() != folder || name.empty() || name.front() == '.' ||
      name.find('/') != std::string::npos) {
    __builtin_trap();
  }
  return 0;
}
