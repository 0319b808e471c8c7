// Loaded into the program under test with LD_PRELOAD: records, in call order,
// each startup id the program gives the toolkit, each time it presents a
// window and each time it ends a startup, as lines appended to the file named
// by PRESENT_RECORDER_LOG, then calls the toolkit's own function. Compositors
// in the tests cannot show whether a window was raised with a launcher's
// token, so the tests watch what the program hands the toolkit instead.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void record(const std::string& line) {
  const char* path = std::getenv("PRESENT_RECORDER_LOG");
  if (path == nullptr) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void gdk_wayland_display_set_startup_notification_id(void* display, const char* id) {
  record(std::string("startup-id wayland ") + (id != nullptr ? id : ""));
  using Real = void (*)(void*, const char*);
  if (auto real = next<Real>("gdk_wayland_display_set_startup_notification_id")) real(display, id);
}

void gdk_x11_display_set_startup_notification_id(void* display, const char* id) {
  record(std::string("startup-id x11 ") + (id != nullptr ? id : ""));
  using Real = void (*)(void*, const char*);
  if (auto real = next<Real>("gdk_x11_display_set_startup_notification_id")) real(display, id);
}

void gtk_window_present(void* window) {
  record("present");
  using Real = void (*)(void*);
  if (auto real = next<Real>("gtk_window_present")) real(window);
}

void gdk_notify_startup_complete() {
  record("startup-complete");
  using Real = void (*)();
  if (auto real = next<Real>("gdk_notify_startup_complete")) real();
}

}  // extern "C"
