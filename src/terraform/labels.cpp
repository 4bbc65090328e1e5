/*
 * Turns a name into a Terraform label in three passes: replace characters, add a prefix if needed,
 * then collapse underscores and lower the case.
 */
#include "terraform/labels.h"

namespace orvane::terraform {

std::string resource_label(std::string_view name) {
  if (name.empty()) return "resource";
  std::string out;
  for (const char c : name) {
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    out += keep ? c : '_';
  }
  const char first = out.front();
  // The prefix comes before collapsing: "9web" becomes "r_9web", and "_x" becomes "r__x" and then
  // "r_x".
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) out = "r_" + out;
  std::string collapsed;
  for (const char c : out) {
    if (c == '_' && !collapsed.empty() && collapsed.back() == '_') continue;
    collapsed += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return collapsed.substr(0, 63);
}

}  // namespace orvane::terraform
