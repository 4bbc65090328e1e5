/*
 * Implements the shared readers and writers. text_member, whole_member and setting turn plan JSON
 * into text or HCL; a value that is not a whole number where one is needed raises
 * InvalidValueError, as does a setting of an unusable kind. The writers append to the caller's
 * HclWriter and close every block they open, so the caller's nesting is unchanged.
 */
#include "migrate/generator/hcl_parts.h"

#include <algorithm>
#include <cctype>

#include "core/error.h"
#include "core/escape.h"
#include "core/text.h"

namespace orvane::migrate::hcl {

using terraform::HclWriter;

std::string q(std::string_view text) { return terraform::string_literal(text); }

// Only `text` is escaped, so interpolations in `prefix` stay live in the generated string.
std::string interpolated(std::string_view prefix, std::string_view text) {
  return "\"" + std::string(prefix) + escape::hcl(text) + "\"";
}

namespace {

// cpu and memory are written as quoted strings whatever type the plan gave them.
std::string as_text(const Json& value) {
  // Strings are returned as they are and integers without decimals. Other numbers go through
  // text::shortest, and anything else, such as a boolean or an array, is written as its JSON dump
  // (true gives "true").
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_number()) return text::shortest(value.get<double>());
  return value.dump();
}

}  // namespace

std::string text_member(const Json& mapping, const char* key, const std::string& fallback) {
  auto it = mapping.find(key);
  if (it == mapping.end() || it->is_null()) return fallback;
  return as_text(*it);
}

// A float counts only when it converts to long long and back unchanged: 2.0 gives 2, 2.5 gives
// nullopt. A string must be all digits and at most 18 characters long, so stoll cannot overflow. A
// sign is refused, so "-1" gives nullopt.
std::optional<long long> as_whole_number(const Json& value) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (d == static_cast<double>(static_cast<long long>(d))) return static_cast<long long>(d);
    return std::nullopt;
  }
  if (value.is_string()) {
    const std::string s = value.get<std::string>();
    if (s.empty() || s.size() > 18 ||
        !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
      return std::nullopt;
    return std::stoll(s);
  }
  return std::nullopt;
}

// Unquoted numbers come from the plan; anything that is not a whole number is refused rather
// than written into the file as code.
long long whole_member(const Json& mapping, const char* key, long long fallback, const std::string& service) {
  auto it = mapping.find(key);
  if (it == mapping.end() || it->is_null()) return fallback;
  auto number = as_whole_number(*it);
  if (!number) throw InvalidValueError("mapping '" + service + "': " + key + " must be a whole number");
  return *number;
}

Json settings_of(const Json& mapping) {
  auto it = mapping.find("settings");
  return it != mapping.end() && it->is_object() ? *it : Json::object();
}

// A whole number is written bare only when it is not a string, so the text "5" is quoted as
// "\"5\"". A non-whole float, an array or an object throws. The fallback is returned as it is, so
// callers pass it already in HCL form.
std::string setting(const Json& settings, const char* key, const std::string& fallback) {
  auto it = settings.find(key);
  if (it == settings.end() || it->is_null()) return fallback;
  if (it->is_boolean()) return it->get<bool>() ? "true" : "false";
  if (auto number = as_whole_number(*it); number && !it->is_string()) return std::to_string(*number);
  if (it->is_string()) return q(it->get<std::string>());
  throw InvalidValueError(std::string("setting ") + key + " must be text, a number or a boolean");
}

// Present and not null: exactly the cases in which setting does not fall back.
bool has_setting(const Json& settings, const char* key) {
  auto it = settings.find(key);
  return it != settings.end() && !it->is_null();
}

// Resource labels must be Terraform identifiers and unique within the configuration.
std::string label_for(const std::string& name, std::set<std::string>& used) {
  // Characters other than letters, digits, '_' and '-' become '-', and an empty name becomes
  // "service". A label starting with a digit or '-' gets "svc-" in front, so "1web" gives
  // "svc-1web". A taken label gets the first free "-2", "-3", ..., so a second "web" gives
  // "web-2".
  std::string label;
  for (unsigned char c : name)
    label += (std::isalnum(c) || c == '_' || c == '-') ? static_cast<char>(c) : '-';
  if (label.empty()) label = "service";
  if (!(std::isalpha(static_cast<unsigned char>(label[0])) || label[0] == '_')) label = "svc-" + label;
  std::string unique = label;
  for (int n = 2; used.count(unique); ++n) unique = label + "-" + std::to_string(n);
  used.insert(unique);
  return unique;
}

// Trailing hyphens are trimmed after the cut, so the result can be shorter than `width`;
// ("My_App", 4) gives "my-a". When nothing is left, "x" is returned.
std::string aws_name_part(const std::string& label, std::size_t width) {
  std::string out;
  for (char c : text::lower(label)) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  out = out.substr(0, width);
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "x" : out;
}

// Each statement becomes one object with Effect "Allow" first, then its members in the given
// order.
void allow_policy(HclWriter& w, const std::string& key, const std::vector<Statement>& statements) {
  w.open_attr(key, "jsonencode({");
  w.attr("Version", q("2012-10-17"));
  w.open_attr("Statement", "[");
  for (const auto& statement : statements) {
    w.open("");
    w.attr("Effect", q("Allow"));
    for (const auto& [name, value] : statement) w.attr(name, value);
    w.close("},");
  }
  w.close("]");
  w.close("})");
}

void service_role(HclWriter& w, const std::string& label, const std::string& name_part,
                  const std::string& service) {
  w.open("resource \"aws_iam_role\" \"" + label + "\"");
  w.attr("name_prefix", "\"${var.project_name}-" + name_part + "-\"");
  allow_policy(w, "assume_role_policy",
               {{{"Action", q("sts:AssumeRole")}, {"Principal", "{ Service = " + q(service) + " }"}}});
  w.close();
}

void security_group(HclWriter& w, const std::string& label, const std::string& description,
                    std::pair<long long, long long> ports,
                    const std::pair<std::string, std::string>& source) {
  w.open("resource \"aws_security_group\" \"" + label + "\"");
  w.attr("name_prefix", "\"${var.project_name}-" + label + "-\"");
  w.attr("description", q(description));
  w.attr("vpc_id", "aws_vpc.main.id");
  terraform::write_traffic(w, "ingress", ports, "tcp", source);
  terraform::write_traffic(w, "egress", {0, 0}, "-1", {"cidr_blocks", "[\"0.0.0.0/0\"]"});
  w.close();
}

terraform::Tags name_tags(const std::string& suffix) {
  return {"", {{"Name", "\"${var.project_name}-" + suffix + "\""}}};
}

terraform::Tags environment_tags(const std::string& suffix) {
  terraform::Tags tags = name_tags(suffix);
  tags.entries.emplace_back("Environment", "var.environment");
  return tags;
}

void name_tag(HclWriter& w, const std::string& suffix) { terraform::write_tags(w, name_tags(suffix)); }

void private_subnet_group(HclWriter& w, const std::string& resource_type, const std::string& label) {
  w.open("resource \"" + resource_type + "\" \"" + label + "\"");
  w.attr("name", "\"${var.project_name}-" + label + "\"");
  w.attr("subnet_ids", "aws_subnet.private[*].id");
  w.close();
}

}  // namespace orvane::migrate::hcl
