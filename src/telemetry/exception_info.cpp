#include "telemetry/exception_info.h"

#include <cxxabi.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "core/error.h"

namespace orvane::telemetry {

ExceptionOutcome classify_current_exception() {
  try {
    throw;
  } catch (const CommandExit&) {
    return ExceptionOutcome::exit_request;
  } catch (const CLI::ParseError&) {
    // CLI11's Success and RuntimeError(code) are how a callback asks to exit with a status.
    return ExceptionOutcome::exit_request;
  } catch (const AbortError&) {
    return ExceptionOutcome::abort;
  } catch (...) {
    return ExceptionOutcome::error;
  }
}

std::string demangle(const char* name) {
  if (!name) return "unknown";
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                       &std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

std::string current_exception_type() {
  // The dynamic type, not the static one of a catch clause: a NotFoundError caught as
  // std::exception still reports as orvane::NotFoundError.
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type ? demangle(type->name()) : "unknown";
}

std::string current_exception_message() {
  try {
    if (std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "";
}

}  // namespace orvane::telemetry
