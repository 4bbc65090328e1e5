#pragma once
/// The titled summary tables the data commands print after their events.
#include <ostream>
#include <string>
#include <vector>

namespace orvane::data {

/// Prints a boxed table with a centred title: the first column cyan, the second green.
void print_summary_table(std::ostream& out, const std::string& title, const std::vector<std::string>& headers,
                         const std::vector<std::vector<std::string>>& rows);

}  // namespace orvane::data
