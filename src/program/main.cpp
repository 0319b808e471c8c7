/*
 * Sets up tracing and translations before run_launcher, which never returns.
 */
#include "program/launcher.h"
#include "product/trace.h"
#include "product/translation.h"

int main() {
  ombrix::product::trace_startup("launcher started");
  ombrix::product::start_translations();
  ombrix::program::run_launcher();
}
