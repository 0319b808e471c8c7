/*
 * Sets up translations first, since the launcher prints texts and never returns.
 */
#include "program/launcher.h"

#include "product/translation.h"

int main() {
  ombrix::product::start_translations();
  ombrix::program::run_launcher();
}
