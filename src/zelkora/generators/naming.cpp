/*
 * Derives the names used for generated output from service names. service_slug lowers a name to
 * dash-separated words. service_slugs applies it across a plan and numbers clashes. identifier_for
 * and truncated reshape a slug for targets with stricter rules.
 */
#include "zelkora/generators/naming.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace orvane::zelkora {

std::string service_slug(std::string_view name) {
  std::string out;
  bool pending_dash = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c) || c >= 0x80) {
      // Separators only arm a dash. Leading ones are dropped because out is still empty, runs
      // collapse into one, and trailing ones never emit, so "__a--b_" gives "a-b".
      pending_dash = !out.empty();
      continue;
    }
    // A capital starts a new word unless it continues an acronym ("APIGateway" -> "api-gateway").
    const bool upper = std::isupper(c);
    if (upper && !out.empty() && i > 0) {
      const unsigned char prev = static_cast<unsigned char>(name[i - 1]);
      const bool next_lower = i + 1 < name.size() && std::islower(static_cast<unsigned char>(name[i + 1]));
      // A digit before a capital also splits: "v2Api" gives "v2-api".
      if (std::islower(prev) || std::isdigit(prev) || (std::isupper(prev) && next_lower)) pending_dash = true;
    }
    if (pending_dash && !out.empty()) out += '-';
    pending_dash = false;
    out += static_cast<char>(std::tolower(c));
  }
  return out.empty() ? "service" : out;
}

std::vector<std::string> service_slugs(const MosaicPlan& plan) {
  std::vector<std::string> slugs;
  std::set<std::string> taken;
  for (const auto& service : plan.zelkorae) {
    const std::string base = service_slug(service.name);
    std::string slug = base;
    // Suffixes count up from 2 until a free one is found. A later service whose own slug is
    // "user-service-2", after that slug is taken, becomes "user-service-2-2".
    for (int n = 2; taken.count(slug); ++n) slug = base + "-" + std::to_string(n);
    taken.insert(slug);
    slugs.push_back(slug);
  }
  return slugs;
}

std::string identifier_for(std::string_view slug) {
  std::string out(slug);
  std::replace(out.begin(), out.end(), '-', '_');
  // An empty slug gives "svc_", and "2fa" gives "svc_2fa".
  if (out.empty() || !std::isalpha(static_cast<unsigned char>(out.front()))) out = "svc_" + out;
  return out;
}

std::string truncated(std::string_view slug, std::size_t limit) {
  // Cutting "user-service" at 5 leaves "user-", which the loop trims to "user"; a limit of 0 gives
  // an empty string.
  std::string out(slug.substr(0, std::min(limit, slug.size())));
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

}  // namespace orvane::zelkora
