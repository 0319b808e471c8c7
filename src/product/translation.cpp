#include "product/translation.h"

#include <libintl.h>

#include <clocale>
#include <system_error>

namespace ombrix::product {

std::filesystem::path catalogue_dir(const std::filesystem::path& program) {
  const std::filesystem::path system = "/usr/share/locale";
  if (program.empty()) return system;
  const std::filesystem::path dir = program.parent_path();
  std::error_code error;
  if (std::filesystem::is_directory(dir / "locale", error)) return dir / "locale";
  if (dir.filename() == "bin") return dir.parent_path() / "share" / "locale";
  if (dir.parent_path().filename() == "libexec") return dir.parent_path().parent_path() / "share" / "locale";
  return system;
}

void start_translations() {
  std::setlocale(LC_ALL, "");
  // Numbers written for machines (JSON, the service's messages) keep their
  // point whatever the user's language.
  std::setlocale(LC_NUMERIC, "C");
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path dir = catalogue_dir(error ? std::filesystem::path() : program);
  bindtextdomain(kTextDomain, dir.c_str());
  // Catalogues are UTF-8, and so is everything the program writes, whatever
  // the locale's own character set.
  bind_textdomain_codeset(kTextDomain, "UTF-8");
  textdomain(kTextDomain);
}

}  // namespace ombrix::product
