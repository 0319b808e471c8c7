#pragma once
// libcurl, loaded when the first HTTP request needs it rather than by the
// dynamic loader at exec. Linked in, its chain of dependencies (TLS, LDAP,
// SSH, ...) is mapped and relocated before main of both programs, on the
// window's way to its first page, though only the worker, --status and
// --forget-this-computer ever speak HTTP. curl's header still gives the types
// and constants; the functions come from the table below.

#include <curl/curl.h>

#include <optional>
#include <string>

namespace ombrix::worker {

// The functions this program calls, typed from curl's own declarations so that
// a mismatch fails to compile. curl_easy_setopt is called through the table,
// so the header's compile-time check of option values does not apply: pass
// `long`, `curl_off_t`, pointers and callbacks exactly as curl documents.
struct CurlFunctions {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_easy_header) easy_header;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

struct CurlLoad {
  std::optional<CurlFunctions> functions;
  std::string error;  // why not, when there are no functions
};

// Opens `soname`, resolves every function of the table and runs
// curl_global_init. On success the library stays loaded for the rest of the
// process (its functions are in use from then on); on failure nothing of it
// stays. Each call loads anew: use curl_library().
[[nodiscard]] CurlLoad load_curl(const char* soname);

// libcurl.so.4, loaded by the first call from any thread (others wait for it)
// and the same outcome for every later call. Null when it cannot be loaded;
// the first call then writes why as a diagnostic, and the callers fail as for
// an unreachable service.
[[nodiscard]] const CurlFunctions* curl_library();

}  // namespace ombrix::worker
