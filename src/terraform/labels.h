#pragma once
/// The one rule that turns resource names and ids into Terraform labels, shared by every writer
/// of configuration and import commands so that their addresses agree.
#include <string>
#include <string_view>

namespace orvane::terraform {

/// Characters outside [A-Za-z0-9_-] become "_", "r_" goes in front of a first character that is
/// not a letter, runs of "_" collapse, lower case, at most 63 characters. An empty input gives
/// "resource". The result is always a valid label, whatever the input holds ("#", quotes, spaces).
std::string resource_label(std::string_view name);

}  // namespace orvane::terraform
