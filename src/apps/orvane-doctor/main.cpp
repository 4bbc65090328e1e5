/*
 * Entry point that passes the command line to the standalone doctor and returns its status.
 */
#include "cli/doctor_commands.h"

int main(int argc, char** argv) { return orvane::cli::run_standalone_doctor(argc, argv); }
