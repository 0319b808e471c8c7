#include "program/run_gtk.h"

int main() { ombrix::program::run_window(); }
