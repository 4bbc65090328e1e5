/*
 * Converts the two event enums to and from their value texts through one constant table per enum,
 * and builds events from either enums or texts. to_string walks a table for the matching member
 * and returns its text; parse_level and parse_category walk the same table the other way and throw
 * InvalidValueError naming the enum when no text matches. The text constructor parses both texts
 * and delegates to the enum constructor, so an unknown level or category throws before the event
 * exists.
 */
#include "progress/events.h"

#include <array>
#include <utility>

#include "core/error.h"

namespace orvane::progress {
namespace {

// Each enum member needs exactly one entry here: the same table serves both directions, so a
// missing member would have no text and no parse.
constexpr std::array<std::pair<EventLevel, std::string_view>, 5> kLevels{{
    {EventLevel::debug, "debug"},
    {EventLevel::info, "info"},
    {EventLevel::success, "success"},
    {EventLevel::warning, "warning"},
    {EventLevel::error, "error"},
}};

constexpr std::array<std::pair<EventCategory, std::string_view>, 9> kCategories{{
    {EventCategory::init, "init"},
    {EventCategory::connect, "connect"},
    {EventCategory::auth, "auth"},
    {EventCategory::scan, "scan"},
    {EventCategory::analyze, "analyze"},
    {EventCategory::generate, "generate"},
    {EventCategory::validate, "validate"},
    {EventCategory::migrate, "migrate"},
    {EventCategory::complete, "complete"},
}};

// A linear scan is enough for tables of five and nine entries; a value absent from the table
// yields an empty string.
template <typename Enum, std::size_t N>
std::string text_of(const std::array<std::pair<Enum, std::string_view>, N>& table, Enum value) {
  for (const auto& [member, text] : table)
    if (member == value) return std::string(text);
  return {};
}

// The match is exact and case-sensitive: "Info" or " info" throws, only "info" parses.
template <typename Enum, std::size_t N>
Enum parse_value(const std::array<std::pair<Enum, std::string_view>, N>& table, std::string_view text,
                 const char* what) {
  for (const auto& [member, value] : table)
    if (value == text) return member;
  throw InvalidValueError("'" + std::string(text) + "' is not a valid " + what);
}

}  // namespace

std::string to_string(EventLevel level) { return text_of(kLevels, level); }
std::string to_string(EventCategory category) { return text_of(kCategories, category); }
EventLevel parse_level(std::string_view text) { return parse_value(kLevels, text, "EventLevel"); }
EventCategory parse_category(std::string_view text) {
  return parse_value(kCategories, text, "EventCategory");
}

// The timestamp is taken at construction only when the fields carry none, so a caller can replay
// an event with its original time.
ProgressEvent::ProgressEvent(EventLevel level_, EventCategory category_, std::string message_,
                             EventFields fields)
    : level(level_),
      category(category_),
      message(std::move(message_)),
      timestamp(fields.timestamp.value_or(now())),
      details(std::move(fields.details)),
      progress(fields.progress),
      children(std::move(fields.children)),
      tool(std::move(fields.tool)),
      command(std::move(fields.command)),
      result(fields.result) {}

// Either unknown text throws InvalidValueError, and no event is built.
ProgressEvent::ProgressEvent(std::string_view level_, std::string_view category_, std::string message_,
                             EventFields fields)
    : ProgressEvent(parse_level(level_), parse_category(category_), std::move(message_), std::move(fields)) {}

}  // namespace orvane::progress
