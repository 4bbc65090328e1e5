#pragma once
/// Interactive questions on the terminal, worded like common command-line toolkits:
///
///   Preferred AWS region [us-west-2]:
///   Compute strategy (managed, cost_optimized, performance) [managed]:
///   Continue? [y/N]:
///
/// Every function reads whole lines from `in` and writes the question to `out`. End of input
/// (Ctrl-D) throws orvane::AbortError, which the suite driver reports as "Aborted!" with exit
/// status 1.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::term {

/// Asks for free text: shows "{question} [{default}]: " (or "{question}: " without a default)
/// and returns the line typed, or the default when the line is empty; with no default an empty
/// line asks again. With `hidden`, typed text is never echoed (terminal echo is switched off
/// while reading when `in` is a terminal) and the default is not shown, since hidden answers are
/// secrets.
std::string prompt_text(std::string_view question,
                        const std::optional<std::string>& default_value = std::nullopt, bool hidden = false,
                        std::istream& in = std::cin, std::ostream& out = std::cout);

/// Asks for one of `choices`: shows "{question} ({a}, {b}, {c}) [{default}]: "; an empty line
/// gives the default; any other answer that is not exactly a choice prints
/// "Error: '{x}' is not one of 'a', 'b', 'c'." and asks again.
std::string prompt_choice(std::string_view question, const std::vector<std::string>& choices,
                          const std::optional<std::string>& default_value = std::nullopt,
                          std::istream& in = std::cin, std::ostream& out = std::cout);

/// Asks a yes/no question: shows "{question} [y/N]: ", "[Y/n]: " or, with no default,
/// "[y/n]: ". Accepts y, yes, n, no in any letter case (surrounding spaces ignored); an empty
/// line gives the default (or asks again without one); other text prints "Error: invalid input"
/// and asks again.
bool confirm(std::string_view question, std::optional<bool> default_value = false,
             std::istream& in = std::cin, std::ostream& out = std::cout);

/// confirm(), throwing orvane::AbortError when the answer is no.
void confirm_or_abort(std::string_view question, std::optional<bool> default_value = false,
                      std::istream& in = std::cin, std::ostream& out = std::cout);

}  // namespace orvane::term
