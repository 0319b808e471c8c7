#include "worker/curl_library.h"

#include <dlfcn.h>

#include <memory>

#include "product/diagnostic.h"

namespace ombrix::worker {

namespace {

struct LibraryCloser {
  void operator()(void* library) const { dlclose(library); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

std::string last_dl_error() {
  const char* text = dlerror();
  return text ? std::string(text) : std::string("unknown error");
}

template <typename Function>
bool resolve(void* library, const char* name, Function& into) {
  void* symbol = dlsym(library, name);
  if (!symbol) return false;
  // POSIX guarantees that a function's address survives the trip through void*.
  into = reinterpret_cast<Function>(symbol);
  return true;
}

}  // namespace

CurlLoad load_curl(const char* soname) {
  // RTLD_NOW: a missing symbol fails here, once, not in the middle of a
  // request. RTLD_LOCAL: curl's dependencies stay out of the global scope,
  // where they could otherwise stand in for libraries WebKit or GLib load.
  LibraryHandle library(dlopen(soname, RTLD_NOW | RTLD_LOCAL));
  if (!library) return CurlLoad{.functions = std::nullopt, .error = "could not load " + last_dl_error()};

  CurlFunctions f{};
  const struct {
    const char* name;
    bool resolved;
  } symbols[] = {
      {"curl_global_init", resolve(library.get(), "curl_global_init", f.global_init)},
      {"curl_easy_init", resolve(library.get(), "curl_easy_init", f.easy_init)},
      {"curl_easy_cleanup", resolve(library.get(), "curl_easy_cleanup", f.easy_cleanup)},
      {"curl_easy_setopt", resolve(library.get(), "curl_easy_setopt", f.easy_setopt)},
      {"curl_easy_getinfo", resolve(library.get(), "curl_easy_getinfo", f.easy_getinfo)},
      {"curl_easy_perform", resolve(library.get(), "curl_easy_perform", f.easy_perform)},
      {"curl_easy_strerror", resolve(library.get(), "curl_easy_strerror", f.easy_strerror)},
      {"curl_easy_header", resolve(library.get(), "curl_easy_header", f.easy_header)},
      {"curl_slist_append", resolve(library.get(), "curl_slist_append", f.slist_append)},
      {"curl_slist_free_all", resolve(library.get(), "curl_slist_free_all", f.slist_free_all)},
  };
  for (const auto& symbol : symbols) {
    if (!symbol.resolved) {
      return CurlLoad{.functions = std::nullopt,
                      .error = std::string(soname) + " has no " + symbol.name + " (too old a libcurl?)"};
    }
  }
  // Once per process before any handle, while no other thread uses curl: the
  // one load below is the only caller.
  if (CURLcode code = f.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return CurlLoad{.functions = std::nullopt,
                    .error = std::string(soname) + " could not start: " + f.easy_strerror(code)};
  }
  // From here on the process holds pointers into the library: it stays.
  (void)library.release();
  return CurlLoad{.functions = f, .error = {}};
}

const CurlFunctions* curl_library() {
  // A function-local static is initialised once, and every other thread that
  // reaches it meanwhile waits for that one initialisation.
  static const std::optional<CurlFunctions> loaded = [] {
    CurlLoad load = load_curl("libcurl.so.4");
    if (!load.functions) product::write_diagnostic("no HTTP client: " + load.error);
    return load.functions;
  }();
  return loaded ? &*loaded : nullptr;
}

}  // namespace ombrix::worker
