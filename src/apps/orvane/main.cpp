/*
 * Entry point of the suite command; run_suite's return value becomes the process exit code.
 */
#include "cli/suite.h"

int main(int argc, char** argv) { return orvane::cli::run_suite(argc, argv); }
