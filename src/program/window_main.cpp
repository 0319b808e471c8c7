/*
 * Starts translations between two startup traces, then runs the window program.
 */
#include "program/run_gtk.h"
#include "product/trace.h"
#include "product/translation.h"

int main() {
  ombrix::product::trace_startup("window program executed");
  ombrix::product::start_translations();
  ombrix::product::trace_startup("translations started");
  // If this returns, main ends with status 0.
  ombrix::program::run_window();
}
