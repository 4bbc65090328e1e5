#include "cli/choices.h"

#include "cli/suggestions.h"
#include "core/text.h"

namespace orvane::cli {
namespace {

std::string folded(const std::string& value) {
  std::string out = text::lower(value);
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

// CLI::IsMember describes itself as its set, "{a,b,c}"; a transforming map ("{a->b}") is not a
// plain set of choices.
std::optional<std::vector<std::string>> set_of(const std::string& description) {
  if (description.size() < 2 || description.front() != '{' || description.back() != '}' ||
      description.find("->") != std::string::npos)
    return std::nullopt;
  std::vector<std::string> values = text::split(description.substr(1, description.size() - 2), ',');
  if (values.empty()) return std::nullopt;
  return values;
}

void fold_options(CLI::App& app) {
  for (CLI::Option* option : app.get_options()) {
    const auto choices = choices_of(*option);
    if (!choices) continue;
    option->transform(CLI::Validator(
        [values = *choices](std::string& value) -> std::string {
          if (const auto choice = matching_choice(value, values)) {
            value = *choice;
            return {};
          }
          std::string message = "'" + value + "' is not one of " + text::join(values, ", ");
          if (const auto near = nearest_name(folded(value), values))
            message += ". Did you mean '" + *near + "'?";
          return message;
        },
        ""));
  }
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) fold_options(*sub);
}

}  // namespace

std::optional<std::vector<std::string>> choices_of(const CLI::Option& option) {
  // The type name carries the checks' descriptions; most options have no set, and asking them
  // one check after another would throw once each at every start.
  if (option.get_type_name().find('{') == std::string::npos) return std::nullopt;
  // CLI11 offers no count of an option's checks; asking past the last one throws.
  auto& editable = const_cast<CLI::Option&>(option);
  for (int i = 0;; ++i) {
    try {
      if (auto values = set_of(editable.get_validator(i)->get_description())) return values;
    } catch (const CLI::OptionNotFound&) {
      return std::nullopt;
    }
  }
}

std::optional<std::string> matching_choice(const std::string& value,
                                           const std::vector<std::string>& choices) {
  const std::string key = folded(value);
  for (const std::string& choice : choices)
    if (folded(choice) == key) return choice;
  return std::nullopt;
}

void fold_choice_values(CLI::App& app) { fold_options(app); }

}  // namespace orvane::cli
