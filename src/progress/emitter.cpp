/*
 * Runs a command's progress reporting. Each level shortcut passes through emit_level, which notes
 * warnings for the results document and records info messages as the current step. emit then fills
 * tool and command from the context and hands the event to every listener. for_each_listener and
 * end_with catch anything a listener throws and log it as a warning, so one failing listener never
 * stops the others. finish and cancel end the run with the seconds elapsed since construction.
 */
#include "progress/emitter.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <ostream>
#include <typeinfo>

#include "core/document_output.h"
#include "core/error.h"
#include "core/log.h"
#include "progress/command.h"

namespace orvane::progress {
namespace {

// Guards the step string so writes by emit_level and reads by current_step do not race.
std::mutex step_mutex;
std::string& latest_step() {
  static std::string step;
  return step;
}

// The class name without namespaces, as a reader of the warning would know it.
std::string class_name(const ProgressListener& listener) {
  const char* mangled = typeid(listener).name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so it is released with free; when demangling
  // fails, the mangled name is used.
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : mangled;
  std::free(demangled);
  // Keeps only the text after the last "::", so orvane::progress::CLIProgressListener shows as
  // CLIProgressListener.
  if (auto pos = name.rfind("::"); pos != std::string::npos) name = name.substr(pos + 2);
  return name;
}

std::string describe(std::exception_ptr error) {
  try {
    // Rethrowing is the only way to inspect an exception_ptr; exceptions not derived from
    // std::exception get a fixed text.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// Whole counts stay integers in the log ("current": 3, not 3.0).
Json count_value(double value) {
  auto whole = static_cast<long long>(value);
  // 3.0 survives the round trip through long long and is stored as 3; 2.5 does not and stays a
  // float.
  if (static_cast<double>(whole) == value) return whole;
  return value;
}

}  // namespace

ProgressEmitter::ProgressEmitter(ToolContext context)
    : context_(std::move(context)), started_(std::chrono::steady_clock::now()) {}

void ProgressEmitter::add_listener(std::shared_ptr<ProgressListener> listener) {
  // on_start runs before the listener joins the list, so a listener that throws here is never
  // added and the exception reaches the caller.
  listener->on_start(context_);
  listeners_.push_back(std::move(listener));
}

void ProgressEmitter::emit(ProgressEvent event) {
  // Only missing fields are filled, so an event may name a different tool or command.
  if (!event.tool) event.tool = context_.tool;
  if (!event.command) event.command = context_.command;
  for_each_listener([&](ProgressListener& listener) { listener.handle(event); });
}

void ProgressEmitter::live_progress(std::string message, std::uint64_t current, std::uint64_t total) {
  const LiveProgress progress{std::move(message), current, total};
  for_each_listener([&](ProgressListener& listener) { listener.on_live_progress(progress); });
}

void ProgressEmitter::print_line(std::ostream& stream, const std::string& line) {
  bool printed = false;
  for_each_listener([&](ProgressListener& listener) {
    // The first listener that owns a live bar prints the line; the remaining listeners are still
    // called but skipped.
    if (!printed) printed = listener.print_above_live(stream, line);
  });
  // With no bar anywhere, the line goes straight to the stream and is flushed.
  if (!printed) stream << line << '\n' << std::flush;
}

void ProgressEmitter::for_each_listener(const std::function<void(ProgressListener&)>& call) {
  // Catching per listener lets later listeners still receive the call.
  for (const auto& listener : listeners_) {
    try {
      call(*listener);
    } catch (...) {
      get_logger("progress.emitter")
          .warning("Listener " + class_name(*listener) + " failed: " + describe(std::current_exception()));
    }
  }
}

void ProgressEmitter::finish(bool success, std::optional<std::string> message) {
  end_with(
      [&](ProgressListener& listener, double elapsed) { listener.on_finish(success, elapsed, message); });
}

void ProgressEmitter::cancel(std::optional<std::string> message) {
  end_with([&](ProgressListener& listener, double elapsed) { listener.on_cancel(elapsed, message); });
}

void ProgressEmitter::end_with(const std::function<void(ProgressListener&, double)>& call) {
  // Elapsed time is measured once, so every listener reports the same duration.
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  for (const auto& listener : listeners_) {
    try {
      call(*listener, elapsed);
    } catch (...) {
      get_logger("progress.emitter")
          .warning("Listener " + class_name(*listener) +
                   " finish failed: " + describe(std::current_exception()));
    }
  }
}

void ProgressEmitter::emit_level(EventLevel level, std::string_view category, std::string message,
                                 EventFields fields) {
  // Converting first means a bad category reaches the caller before anything is emitted.
  EventCategory parsed = parse_category(category);
  // The warning is noted before emitting, so the results document lists it even if every listener
  // throws.
  if (level == EventLevel::warning) output::note_warning(message);
  if (level == EventLevel::info) {
    std::lock_guard lock(step_mutex);
    // Every info event, progress events included, becomes the step that current_step returns.
    latest_step() = message;
  }
  emit(ProgressEvent(level, parsed, std::move(message), std::move(fields)));
}

std::string current_step() {
  std::lock_guard lock(step_mutex);
  return latest_step();
}

void ProgressEmitter::debug(std::string_view category, std::string message, EventFields fields) {
  emit_level(EventLevel::debug, category, std::move(message), std::move(fields));
}
void ProgressEmitter::info(std::string_view category, std::string message, EventFields fields) {
  emit_level(EventLevel::info, category, std::move(message), std::move(fields));
}
void ProgressEmitter::success(std::string_view category, std::string message, EventFields fields) {
  emit_level(EventLevel::success, category, std::move(message), std::move(fields));
}
void ProgressEmitter::warning(std::string_view category, std::string message, EventFields fields) {
  emit_level(EventLevel::warning, category, std::move(message), std::move(fields));
}
void ProgressEmitter::error(std::string_view category, std::string message, EventFields fields) {
  emit_level(EventLevel::error, category, std::move(message), std::move(fields));
}

void ProgressEmitter::progress(std::string_view category, std::string message, double current, double total,
                               EventFields fields) {
  // current and total are set first, so caller details with the same keys overwrite them.
  Json details = Json::object();
  details["current"] = count_value(current);
  details["total"] = count_value(total);
  if (fields.details && fields.details->is_object())
    for (const auto& [key, value] : fields.details->items()) details[key] = value;
  fields.details = std::move(details);
  // The fraction done: 3 of 12 gives 0.25, and a zero or negative total gives 0 instead of
  // dividing.
  fields.progress = total > 0 ? current / total : 0.0;
  emit_level(EventLevel::info, category, std::move(message), std::move(fields));
}

void fail_command(ProgressEmitter& emitter, std::string_view category, std::string message,
                  std::optional<std::string> finish_message) {
  finish_failed(emitter, category, std::move(message), std::move(finish_message));
  // The run is already finished when CommandExit(1) is thrown, so whoever catches it needs only
  // the status.
  throw CommandExit(1);
}

}  // namespace orvane::progress
