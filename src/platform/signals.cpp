/*
 * Each function replaces one signal's process-wide disposition through a zero-initialised
 * sigaction, so no earlier flag such as SA_NOCLDWAIT survives the call.
 */
#include "platform/signals.h"

#include <signal.h>

namespace ombrix::platform {

void ignore_sigpipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void default_sigchld() {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGCHLD, &fallback, nullptr);
}

}  // namespace ombrix::platform
