#pragma once
/// Reporting of errors nobody caught: uncaught exceptions (the std::terminate handler) and fatal
/// signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT).
#include <string>
#include <vector>

namespace orvane::telemetry {

/// Installs the process's crash handlers once (later calls change nothing). Each reports
/// `exception_unhandled(tool, <type>, <reported_trace>)` and then hands over to the handler it
/// replaced, so the process prints and fails exactly as before. Installing touches neither the
/// disk nor the network; the client is only contacted when a crash happens.
void install_exception_handler(const std::string& tool);

/// The formatted trace at the caller's point: a header entry, one entry per stack frame from the
/// outermost to the innermost, each written `  at <function> (+0x<offset>) in "<module>"`, and a
/// closing entry "<type>: <message>". `skip` drops that many innermost frames (the handler's own).
std::vector<std::string> trace_entries(const std::string& type, const std::string& message, int skip = 0);

/// What is sent of a trace: the entries containing "orvane" (any case) or "File"; each cut before
/// its first double quote, or else to its first 200 characters; the last 10 joined by line feeds.
std::string reported_trace(const std::vector<std::string>& entries);

}  // namespace orvane::telemetry
