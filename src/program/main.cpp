#include "program/launcher.h"

int main() { ombrix::program::run_launcher(); }
