#pragma once
/// What the tracking and the crash handler learn about the exception being handled.
#include <string>

namespace orvane::telemetry {

/// How a command's exception is counted.
enum class ExceptionOutcome {
  error,         ///< a failure of the command
  abort,         ///< the user declined or interrupted a prompt (orvane::AbortError)
  exit_request,  ///< the command asked to end the process with a status (CommandExit, CLI11 exits)
};

/// Classifies the exception being handled; call only inside a catch block.
ExceptionOutcome classify_current_exception();

/// Demangled type name of the exception being handled (inside a catch block or a terminate
/// handler), e.g. "std::out_of_range"; "unknown" when there is none.
std::string current_exception_type();

/// what() of the exception being handled when it is a std::exception, else "".
std::string current_exception_message();

/// Demangles a C++ symbol or type name; returns it unchanged when it is not mangled.
std::string demangle(const char* name);

}  // namespace orvane::telemetry
