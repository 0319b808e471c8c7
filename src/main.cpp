/*
 * Hands control to run and exits with 0 when it returns.
 */
#include "lib/run.h"

int main() { ombrix::lib::run(); }
