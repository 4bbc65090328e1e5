#include "telemetry/crash_handler.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "core/text.h"
#include "core/utf8.h"
#include "telemetry/client.h"
#include "telemetry/exception_info.h"

namespace orvane::telemetry {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 128;
constexpr std::size_t kEntryLimit = 200;
constexpr std::size_t kKeptEntries = 10;
// A report that stalls (a crash inside the allocator, say) must not keep a dying process alive.
constexpr unsigned kReportSeconds = 3;

std::string crash_tool;  // written once, before any handler can run
std::terminate_handler previous_terminate = nullptr;
struct sigaction previous_actions[NSIG];
std::atomic<bool> reported{false};
std::once_flag installed;
// Room to report a stack overflow, which leaves no stack for the handler itself.
alignas(16) char alternate_stack[256 * 1024];

const char* signal_name(int signal_number) {
  switch (signal_number) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
  }
  return "signal";
}

// The first `limit` characters (code points, so a sequence is never split).
std::string first_characters(const std::string& entry, std::size_t limit) {
  std::size_t pos = 0;
  for (std::size_t count = 0; count < limit && pos < entry.size(); ++count) utf8::next(entry, pos);
  return entry.substr(0, pos);
}

std::string frame_entry(void* address) {
  Dl_info info{};
  std::string function = "??";
  std::string module = "??";
  std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(address);
  // A return address points just past the call; look up the call itself.
  if (::dladdr(static_cast<char*>(address) - 1, &info) != 0) {
    if (info.dli_sname) function = demangle(info.dli_sname);
    if (info.dli_fname && *info.dli_fname) module = info.dli_fname;
    if (info.dli_fbase) offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  char hex[32];
  std::snprintf(hex, sizeof hex, "%#llx", static_cast<unsigned long long>(offset));
  return "  at " + function + " (+" + hex + ") in \"" + module + "\"";
}

[[gnu::noinline]] void report_current_exception() {
  if (reported.exchange(true)) return;
  try {
    const std::string type = current_exception_type();
    // Skips this function and the terminate handler.
    const std::string trace = reported_trace(trace_entries(type, current_exception_message(), 2));
    get_client().exception_unhandled(crash_tool, type, trace);
  } catch (...) {
  }
}

[[noreturn]] void on_terminate() {
  // Without an exception in flight the abort that follows is reported as SIGABRT instead.
  if (std::current_exception()) report_current_exception();
  if (previous_terminate) previous_terminate();
  std::abort();
}

[[gnu::noinline]] void report_signal(int signal_number) {
  if (reported.exchange(true)) return;
  ::alarm(kReportSeconds);
  try {
    const char* type = signal_name(signal_number);
    const char* description = ::strsignal(signal_number);
    const std::string trace = reported_trace(trace_entries(type, description ? description : "", 2));
    NimbrelClient::instance().exception_unhandled_without_spawn(crash_tool, type, trace);
  } catch (...) {
  }
}

void on_fatal_signal(int signal_number) {
  report_signal(signal_number);
  // Hand over: the previous disposition receives the signal as soon as this handler returns
  // (it is blocked until then), and a faulting instruction faults again under it.
  ::sigaction(signal_number, &previous_actions[signal_number], nullptr);
  ::raise(signal_number);
}

void install(const std::string& tool) {
  crash_tool = tool;
  // The first backtrace() may load the unwinder; do it now rather than inside a crash.
  void* warm_up[1];
  ::backtrace(warm_up, 1);

  previous_terminate = std::set_terminate(on_terminate);

  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  for (int signal_number : kFatalSignals)
    ::sigaction(signal_number, &action, &previous_actions[signal_number]);
}

}  // namespace

void install_exception_handler(const std::string& tool) {
  std::call_once(installed, [&] { install(tool); });
}

std::vector<std::string> trace_entries(const std::string& type, const std::string& message, int skip) {
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  std::vector<std::string> entries{"Stack trace (most recent call last):"};
  // Outermost first, so that the last entries kept are those nearest the failure. Frame 0 is
  // this function.
  for (int i = count - 1; i > skip; --i) entries.push_back(frame_entry(frames[i]));
  entries.push_back(message.empty() ? type : type + ": " + message);
  return entries;
}

std::string reported_trace(const std::vector<std::string>& entries) {
  std::vector<std::string> kept;
  for (const std::string& entry : entries) {
    if (!text::contains(text::lower(entry), "orvane") && !text::contains(entry, "File")) continue;
    const std::size_t quote = entry.find('"');
    // Paths, which may name the user, sit inside the quotes.
    kept.push_back(quote != std::string::npos ? entry.substr(0, quote)
                                              : first_characters(entry, kEntryLimit));
  }
  const std::size_t first = kept.size() > kKeptEntries ? kept.size() - kKeptEntries : 0;
  return text::join(std::vector<std::string>(kept.begin() + static_cast<std::ptrdiff_t>(first), kept.end()),
                    "\n");
}

}  // namespace orvane::telemetry
