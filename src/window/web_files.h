#pragma once
// Files compiled into the program from web/ (see cmake/embed.cmake).

#include <span>
#include <string_view>

namespace ombrix::window {

struct EmbeddedFile {
  std::string_view name;   // base name, for example "index.html"
  std::string_view bytes;
};

std::span<const EmbeddedFile> embedded_files();

}  // namespace ombrix::window
