/*
 * Sets up translations first, then runs the window program.
 */
#include "program/run_gtk.h"

#include "product/translation.h"

int main() {
  ombrix::product::start_translations();
  ombrix::program::run_window();
}
