#pragma once
/// Typed progress events and the context of the command that emits them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/time.h"

namespace orvane::progress {

/// Severity of an event; the value texts are "debug", "info", "success", "warning", "error".
enum class EventLevel { debug, info, success, warning, error };

/// Kind of operation; exactly nine values.
enum class EventCategory { init, connect, auth, scan, analyze, generate, validate, migrate, complete };

std::string to_string(EventLevel level);
std::string to_string(EventCategory category);
/// Converts a value text; throws InvalidValueError for any other text.
EventLevel parse_level(std::string_view text);
/// Converts a value text; throws InvalidValueError for any other text (e.g. "map").
EventCategory parse_category(std::string_view text);

/// Optional fields of an event, passed by name to the emitter's shortcuts.
struct EventFields {
  std::optional<Json> details;                       ///< an object: text keys to JSON values
  std::optional<double> progress;                    ///< 0.0 to 1.0
  std::optional<std::vector<std::string>> children;  ///< sub-items shown under the event
  std::optional<TimePoint> timestamp;                ///< default: the moment of construction
  std::optional<std::string> tool;
  std::optional<std::string> command;
  /// A finding or verdict: part of the command's results, printed with the report on standard
  /// output even at warning or error level (which otherwise go to standard error).
  bool result = false;
};

/// One event.
struct ProgressEvent {
  EventLevel level;
  EventCategory category;
  std::string message;
  TimePoint timestamp = now();
  std::optional<Json> details;
  std::optional<double> progress;
  std::optional<std::vector<std::string>> children;
  std::optional<std::string> tool;
  std::optional<std::string> command;
  bool result = false;  ///< see EventFields::result; not written to the log

  ProgressEvent(EventLevel level, EventCategory category, std::string message, EventFields fields = {});
  /// Level and category given as value texts; throws InvalidValueError for unknown texts.
  ProgressEvent(std::string_view level, std::string_view category, std::string message,
                EventFields fields = {});
};

/// What the running command is; fixed when the emitter is created.
struct ToolContext {
  std::string tool;     ///< tool group name, e.g. "migrate"
  std::string command;  ///< command name, e.g. "scan"
  std::string version;
  std::optional<std::string> provider;
  std::optional<std::string> job_id;
};

}  // namespace orvane::progress
