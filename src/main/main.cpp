// The vorn executable: start-up wrapper around the entry point.
#include "main/entry.h"
#include "platform/startup.h"

int main(int argc, char** argv) { return vorn::platform::run_with_startup(argc, argv, vorn::vorn_main); }
