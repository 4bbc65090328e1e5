/*
 * Builds a migration checklist from a manifest document in Markdown, HTML or JSON.
 * generate_checklist checks the format first, reads the document through the field readers into a
 * small Manifest of texts and counts, and stamps it with a time from the injected clock. For
 * Markdown and HTML, checklist_body lays out the content once as a list of Blocks made of Spans,
 * and render_markdown or render_html turns them into text, each handling manifest text for its own
 * form; the header above the body is written separately per form. The JSON form is assembled
 * directly from the same Manifest.
 */
#include "secrets/reports/generator.h"

#include <vector>

#include "core/error.h"
#include "core/escape.h"
#include "core/json_fields.h"
#include "core/text.h"

namespace orvane::secrets {
namespace {

// The checklist is built once as blocks and rendered to Markdown or HTML, so both forms carry
// the same content and manifest text never becomes markup in either.
struct Span {
  // kind picks the inline style; css is read only by the HTML renderer and only for plain spans,
  // so Markdown output drops it.
  enum Kind { plain, bold, code, italic } kind = plain;
  std::string text;
  std::string css;  // HTML class of a plain span
};
using Spans = std::vector<Span>;

struct Block {
  // Only the fields for the block's kind are read: spans for headings, paragraphs and items, rows
  // for tables, lines for code, and nothing for blank and rule.
  enum Kind { heading, paragraph, blank, rule, item, table, code } kind = blank;
  Block(Kind block_kind = blank, int depth = 0) : kind(block_kind), level(depth) {}
  // For headings, 2 gives "##" or h2; for items, each level indents two more spaces in Markdown
  // and nests one more list in HTML.
  int level;           // heading level, or list depth of an item
  // In HTML any marker other than "-" opens an ordered list.
  std::string marker;  // "-" or "1." for items
  bool checkbox = false;
  Spans spans;
  std::string css;                             // HTML class of a heading
  std::vector<std::vector<std::string>> rows;  // table rows, the first one the header
  std::vector<std::string> lines;              // code lines
};

Span plain(std::string s, std::string css = "") { return {Span::plain, std::move(s), std::move(css)}; }
Span bold(std::string s) { return {Span::bold, std::move(s), ""}; }
Span code(std::string s) { return {Span::code, std::move(s), ""}; }

// Append-only builder; blocks render in the order these calls were made.
class Blocks {
 public:
  void heading(int level, Spans spans, std::string css = "") {
    Block b(Block::heading, level);
    b.spans = std::move(spans);
    b.css = std::move(css);
    blocks_.push_back(std::move(b));
  }
  void heading(int level, const std::string& text, std::string css = "") {
    heading(level, Spans{plain(text)}, css);
  }
  void paragraph(Spans spans) {
    Block b(Block::paragraph);
    b.spans = std::move(spans);
    blocks_.push_back(std::move(b));
  }
  void paragraph(const std::string& text) { paragraph(Spans{plain(text)}); }
  void blank() { blocks_.push_back(Block(Block::blank)); }
  void rule() { blocks_.push_back(Block(Block::rule)); }
  void item(Spans spans, bool checkbox = false, int depth = 0, std::string marker = "-") {
    Block b(Block::item, depth);
    b.marker = std::move(marker);
    b.checkbox = checkbox;
    b.spans = std::move(spans);
    blocks_.push_back(std::move(b));
  }
  // A checkbox item whose text is one plain span.
  void check(const std::string& text, int depth = 0, std::string marker = "-") {
    item(Spans{plain(text)}, true, depth, std::move(marker));
  }
  // Renders in Markdown as a bullet such as "- **Type:** api_key".
  void field(const std::string& label, const std::string& value) {
    Spans spans{bold(label + ":")};
    spans.push_back(plain(" " + value));
    item(std::move(spans));
  }
  void table(std::vector<std::vector<std::string>> rows) {
    Block b(Block::table);
    b.rows = std::move(rows);
    blocks_.push_back(std::move(b));
  }
  void code_block(std::vector<std::string> lines) {
    Block b(Block::code);
    b.lines = std::move(lines);
    blocks_.push_back(std::move(b));
  }
  const std::vector<Block>& blocks() const { return blocks_; }

 private:
  std::vector<Block> blocks_;
};

// One secret entry as the checklist reads it.
struct Secret {
  // All values are kept as texts as read from the document, with read_manifest's defaults applied.
  std::string name, type, classification, service, notes, requirement;
  std::vector<std::string> used_by;
  bool critical() const { return classification == "critical"; }
  // Manual migration is judged by non-empty migration_notes, not by the document's
  // manual_migration_required flag, so a secret flagged manual without notes is not listed as
  // manual.
  bool manual() const { return !notes.empty(); }
  // Matches the same two requirements as SecretMetadata::needs_rotation; an empty requirement, the
  // default when missing, counts as no rotation.
  bool needs_rotation() const { return requirement == "mandatory" || requirement == "recommended"; }
};

struct Manifest {
  std::string source_provider;  // empty when missing
  // Records whether fields::member found source_provider at all, so the headers print Unknown and
  // the JSON form null in that case instead of an empty text.
  bool has_source = false;
  long long total_secrets = 0;
  // Copied from the document's statistics map rather than counted from `secrets`, so the summary
  // table shows whatever the document claims.
  long long critical = 0, manual = 0, rotation = 0;
  std::vector<Secret> secrets;
};

// Every read passes a path such as secrets[2].location.service for error messages. Defaults: name
// and type "unknown", classification "medium", service "unknown", notes and requirement empty;
// counts default to 0.
Manifest read_manifest(const Json& document) {
  Manifest m;
  m.has_source = fields::member(document, "source_provider") != nullptr;
  m.source_provider = fields::text(document, "source_provider", "", "source_provider");
  m.total_secrets = fields::integer(document, "total_secrets", 0, "total_secrets");
  const Json& stats = fields::map(document, "statistics", "statistics");
  m.critical = fields::integer(stats, "critical_secrets", 0, "statistics.critical_secrets");
  m.manual = fields::integer(stats, "manual_migration_required", 0, "statistics.manual_migration_required");
  m.rotation = fields::integer(stats, "rotation_required", 0, "statistics.rotation_required");
  const Json& list = fields::list(document, "secrets", "secrets");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string where = "secrets[" + std::to_string(i) + "]";
    // Each list entry goes through fields::require_map under its own path before any of its fields
    // are read.
    fields::require_map(list[i], where);
    const Json& s = list[i];
    Secret secret;
    secret.name = fields::text(s, "name", "unknown", where + ".name");
    secret.type = fields::text(s, "type", "unknown", where + ".type");
    secret.classification = fields::text(s, "classification", "medium", where + ".classification");
    secret.service = fields::text(fields::map(s, "location", where + ".location"), "service", "unknown",
                                  where + ".location.service");
    secret.used_by = fields::text_list(s, "used_by", where + ".used_by");
    secret.notes = fields::text(s, "migration_notes", "", where + ".migration_notes");
    secret.requirement = fields::text(s, "rotation_requirement", "", where + ".rotation_requirement");
    m.secrets.push_back(std::move(secret));
  }
  return m;
}

// Chosen by the type text; any type other than certificate, api_key or ssh_key gets the three
// generic actions.
std::vector<std::string> manual_actions(const std::string& type) {
  if (type == "certificate") {
    return {"Export certificate and private key", "Import to AWS Certificate Manager (ACM)",
            "Update load balancer/CloudFront", "Verify SSL/TLS functionality"};
  }
  if (type == "api_key") {
    return {"Contact API provider for migration process", "Update IP allowlists if applicable",
            "Generate new API key if possible", "Update rate limits and quotas"};
  }
  if (type == "ssh_key") {
    return {"Generate new SSH key pair", "Update authorized_keys on target systems",
            "Store private key in Secrets Manager", "Update CI/CD pipelines"};
  }
  return {"Review secret requirements", "Migrate to appropriate service", "Update references"};
}

// Steps exist only for the target "aws"; any other target yields an empty list, so JSON entries
// for vault carry empty migration_steps.
std::vector<std::string> migration_steps(const std::string& type, const std::string& target) {
  if (target != "aws") return {};
  if (type == "database_url") {
    return {"Create secret in AWS Secrets Manager", "Configure automatic rotation",
            "Update RDS connection settings", "Test database connectivity"};
  }
  if (type == "api_key") {
    return {"Store in AWS Secrets Manager", "Create IAM policy for access", "Update application to use SDK",
            "Verify API connectivity"};
  }
  return {"Determine appropriate AWS service", "Create secret/parameter", "Configure access permissions",
          "Update application configuration"};
}

// Everything after the header, shared by the Markdown and HTML forms.
Blocks checklist_body(const Manifest& m, const std::string& target) {
  // Sections come in a fixed order: preparation, critical, manual, rotation, target setup,
  // validation, summary; the critical, manual and rotation sections are left out when they have no
  // secrets.
  Blocks b;
  b.heading(2, "📋 Pre-Migration Checklist");
  b.blank();
  b.heading(3, "Preparation Steps");
  for (const char* step :
       {"Export all current secret values to a secure location", "Document current secret rotation schedules",
        "Identify service dependencies for each secret", "Create rollback plan for each secret",
        "Schedule maintenance window if required"}) {
    b.check(step);
  }
  b.blank();

  // One pass sorts secrets into three lists, and a secret can land in several: a critical api_key
  // with notes and a mandatory requirement appears in all three sections.
  std::vector<const Secret*> critical, manual, rotation;
  for (const auto& s : m.secrets) {
    if (s.critical()) critical.push_back(&s);
    if (s.manual()) manual.push_back(&s);
    if (s.needs_rotation()) rotation.push_back(&s);
  }

  if (!critical.empty()) {
    b.heading(2, "🔴 Critical Secrets (Handle with Extra Care)", "critical");
    b.blank();
    b.paragraph("These secrets are critical to system operation:");
    b.blank();
    for (const auto* s : critical) {
      b.heading(3, Spans{code(s->name)});
      b.field("Type", s->type);
      b.field("Current Location", s->service);
      b.field("Used By", text::join(s->used_by, ", "));
      // Target service and the numbered steps appear only for aws; other targets show just the
      // four fields.
      if (target == "aws") {
        b.field("Target Service", "AWS Secrets Manager");
        b.item(Spans{bold("Migration Steps:")});
        int n = 0;
        for (const char* step :
             {"Create secret in AWS Secrets Manager", "Update IAM policies for access",
              "Test secret retrieval", "Update application configuration", "Verify application functionality",
              "Remove old secret (after validation)"}) {
          // Depth 1 with markers "1." to "6.": indented by two spaces in Markdown and rendered as
          // a nested ordered list in HTML.
          b.check(step, 1, std::to_string(++n) + ".");
        }
      }
      b.blank();
    }
  }

  if (!manual.empty()) {
    b.heading(2, "🔧 Secrets Requiring Manual Migration", "warning");
    b.blank();
    b.paragraph("These secrets need manual intervention:");
    b.blank();
    for (const auto* s : manual) {
      b.heading(3, Spans{code(s->name)});
      b.field("Reason", s->notes);
      b.item(Spans{bold("Actions Required:")});
      // The actions depend only on the secret's type text, at depth 1 under the bullet above.
      for (const auto& action : manual_actions(s->type)) b.check(action, 1);
      b.blank();
    }
  }

  if (!rotation.empty()) {
    b.heading(2, "🔄 Secrets Requiring Rotation");
    b.blank();
    b.paragraph("Consider rotating these secrets during migration:");
    b.blank();
    for (const auto* s : rotation) {
      // Every other requirement reaching this list, which can only be recommended, gets the yellow
      // mark with the warning class.
      const bool mandatory = s->requirement == "mandatory";
      b.item(Spans{plain(mandatory ? "🔴" : "🟡", mandatory ? "critical" : "warning"), plain(" "),
                   code(s->name), plain(" (" + s->requirement + ")")},
             true);
    }
    b.blank();
  }

  // The heading uppercases whatever target was passed; only aws and vault get setup commands, and
  // any other target gets the heading alone.
  b.heading(2, "🎯 Migration to " + text::upper(target));
  b.blank();
  if (target == "aws") {
    b.heading(3, "AWS Secrets Manager Setup");
    b.code_block({"# Create secrets in AWS Secrets Manager", "aws secretsmanager create-secret \\",
                  "  --name /production/database/url \\", "  --secret-string 'YOUR_SECRET_VALUE'"});
    b.blank();
    b.heading(3, "AWS Systems Manager Parameter Store Setup");
    b.code_block({"# For configuration values", "aws ssm put-parameter \\",
                  "  --name /production/app/config \\", "  --value 'CONFIG_VALUE' \\",
                  "  --type SecureString"});
    b.blank();
  } else if (target == "vault") {
    b.heading(3, "HashiCorp Vault Setup");
    b.code_block({"# Enable KV secrets engine", "vault secrets enable -path=secret kv-v2", "",
                  "# Store secrets", "vault kv put secret/production/database \\",
                  "  url='YOUR_DATABASE_URL'"});
    b.blank();
  }

  b.heading(2, "✅ Post-Migration Validation", "success");
  b.blank();
  // Each pair is a subsection title and its unchecked items, rendered in this order.
  const std::vector<std::pair<const char*, std::vector<const char*>>> validation{
      {"Application Testing",
       {"All services can retrieve their secrets", "No hardcoded secrets remain in code",
        "Monitoring shows no authentication errors", "Performance metrics are normal"}},
      {"Security Validation",
       {"Old secrets have been revoked/deleted", "Access policies are correctly configured",
        "Audit logging is enabled for secret access", "Encryption at rest is configured"}},
      {"Compliance Checks",
       {"Rotation schedules are configured", "Compliance scanning shows no issues",
        "Documentation is updated", "Team is trained on new secret management"}},
  };
  for (const auto& [title, items] : validation) {
    b.heading(3, title);
    for (const char* item : items) b.check(item);
    b.blank();
  }

  b.heading(2, "📊 Summary Statistics");
  b.blank();
  // The first row is the header; the counts are the document's total_secrets and statistics
  // values, not counts of the secrets list.
  b.table({{"Metric", "Count"},
           {"Total Secrets", std::to_string(m.total_secrets)},
           {"Critical Secrets", std::to_string(m.critical)},
           {"Manual Migration Required", std::to_string(m.manual)},
           {"Rotation Required", std::to_string(m.rotation)}});
  b.blank();
  b.rule();
  // A single italic span built directly, since no helper exists for italic.
  b.paragraph(Spans{{Span::italic, "Generated by Umbrix - Part of the Orvane Suite", ""}});
  return b;
}

// Markdown has no way to keep a line break inside an inline text, so outside text is kept on
// its line.
std::string one_line(const std::string& s) {
  // Each CR and each LF becomes one space, so "a\r\nb" becomes "a  b" with two spaces.
  return text::replace_all(text::replace_all(s, "\r", " "), "\n", " ");
}

// Styles map to Markdown delimiters around the flattened text; a plain span's css is ignored here.
std::string markdown_spans(const Spans& spans) {
  std::string out;
  for (const auto& span : spans) {
    switch (span.kind) {
      case Span::plain:
        out += one_line(span.text);
        break;
      case Span::bold:
        out += "**" + one_line(span.text) + "**";
        break;
      case Span::code:
        out += "`" + one_line(span.text) + "`";
        break;
      case Span::italic:
        out += "*" + one_line(span.text) + "*";
        break;
    }
  }
  return out;
}

void render_markdown(const std::vector<Block>& blocks, std::vector<std::string>& lines) {
  for (const auto& b : blocks) {
    switch (b.kind) {
      case Block::heading:
        // The level sets the number of '#' characters, so level 3 gives "### ".
        lines.push_back(std::string(b.level, '#') + " " + markdown_spans(b.spans));
        break;
      case Block::paragraph:
        lines.push_back(markdown_spans(b.spans));
        break;
      case Block::blank:
        lines.emplace_back();
        break;
      case Block::rule:
        lines.emplace_back("---");
        break;
      case Block::item:
        // A depth-1 checkbox item with marker "2." renders as "  2. [ ] Update IAM policies for
        // access".
        lines.push_back(std::string(2 * b.level, ' ') + b.marker + (b.checkbox ? " [ ]" : "") + " " +
                        markdown_spans(b.spans));
        break;
      case Block::table:
        for (std::size_t r = 0; r < b.rows.size(); ++r) {
          std::string line = "|";
          // Each cell goes through escape::markdown_cell before being placed between pipes.
          for (const auto& cell : b.rows[r]) line += " " + escape::markdown_cell(cell) + " |";
          lines.push_back(line);
          if (r == 0) {
            std::string separator = "|";
            // Dashes are sized to each header cell plus its two padding spaces: "Metric" gives 8
            // and "Count" gives 7.
            for (const auto& cell : b.rows[0]) separator += std::string(cell.size() + 2, '-') + "|";
            lines.push_back(separator);
          }
        }
        break;
      case Block::code:
        // Lines are copied unchanged inside a bash-tagged fence.
        lines.emplace_back("```bash");
        for (const auto& line : b.lines) lines.push_back(line);
        lines.emplace_back("```");
        break;
    }
  }
}

std::string html_spans(const Spans& spans) {
  std::string out;
  for (const auto& span : spans) {
    // Every span's text is escaped before wrapping; css is inserted as it stands and comes only
    // from literals in this file.
    const std::string t = escape::html(span.text);
    switch (span.kind) {
      case Span::plain:
        out += span.css.empty() ? t : "<span class=\"" + span.css + "\">" + t + "</span>";
        break;
      case Span::bold:
        out += "<strong>" + t + "</strong>";
        break;
      case Span::code:
        out += "<code>" + t + "</code>";
        break;
      case Span::italic:
        out += "<em>" + t + "</em>";
        break;
    }
  }
  return out;
}

void render_html(const std::vector<Block>& blocks, std::string& out) {
  // Holds one tag per open nesting level, deepest last; its size is the current list depth plus
  // one.
  std::vector<std::string> open_lists;  // tags of the lists whose last <li> is still open
  auto close_lists = [&](std::size_t depth) {
    while (open_lists.size() > depth) {
      out += "</li>\n</" + open_lists.back() + ">\n";
      open_lists.pop_back();
    }
  };
  for (const auto& b : blocks) {
    // Any block other than an item first closes every open list, so a list ends at the next
    // heading, blank, paragraph, rule, table or code block.
    if (b.kind != Block::item) close_lists(0);
    switch (b.kind) {
      case Block::heading: {
        const std::string tag = "h" + std::to_string(b.level);
        out += "<" + tag + (b.css.empty() ? "" : " class=\"" + b.css + "\"") + ">" + html_spans(b.spans) +
               "</" + tag + ">\n";
        break;
      }
      case Block::paragraph:
        out += "<p>" + html_spans(b.spans) + "</p>\n";
        break;
      case Block::blank:
        break;
      case Block::rule:
        out += "<hr>\n";
        break;
      case Block::item: {
        const std::size_t depth = static_cast<std::size_t>(b.level);
        // Lists deeper than this item are closed, an already open list at its depth has its
        // previous li closed, and missing levels are opened with this item's marker. Trace: depth
        // 0, then "1." and "2." at depth 1, then depth 0 again gives ul li, ol li, /li li, /li /ol
        // /li li. The new li stays open for a deeper list or the next close.
        close_lists(depth + 1);
        if (open_lists.size() == depth + 1) out += "</li>\n";
        while (open_lists.size() < depth + 1) {
          open_lists.push_back(b.marker == "-" ? "ul" : "ol");
          out += "<" + open_lists.back() + ">\n";
        }
        out += "<li>";
        // The checkbox is a plain unchecked input with the stylesheet's checkbox class.
        if (b.checkbox) out += "<input type=\"checkbox\" class=\"checkbox\">";
        out += html_spans(b.spans);
        break;
      }
      case Block::table:
        out += "<table>\n";
        for (std::size_t r = 0; r < b.rows.size(); ++r) {
          // The first row becomes header cells, all later rows data cells; every cell is
          // HTML-escaped.
          const char* cell_tag = r == 0 ? "th" : "td";
          out += "<tr>";
          for (const auto& cell : b.rows[r]) {
            out += std::string("<") + cell_tag + ">" + escape::html(cell) + "</" + cell_tag + ">";
          }
          out += "</tr>\n";
        }
        out += "</table>\n";
        break;
      case Block::code: {
        out += "<pre><code class=\"language-bash\">";
        // Lines are joined with newlines and none follows the last, so the pre block ends without
        // an empty line.
        for (std::size_t i = 0; i < b.lines.size(); ++i) out += (i ? "\n" : "") + escape::html(b.lines[i]);
        out += "</code></pre>\n";
        break;
      }
    }
  }
  // Closes lists still open when the body ends with an item.
  close_lists(0);
}

// The inline-code rule would indent the first line of a code block; the `pre code` rule undoes it.
const char* const kStyleSheet =
    R"(body { font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif; margin: 40px; }
h1 { color: #2c3e50; }
h2 { color: #34495e; margin-top: 30px; }
h3 { color: #7f8c8d; }
pre { background: #f4f4f4; padding: 10px; border-radius: 5px; }
code { background: #f4f4f4; padding: 2px 5px; border-radius: 3px; }
pre code { background: none; padding: 0; }
table { border-collapse: collapse; width: 100%; margin: 20px 0; }
th, td { border: 1px solid #ddd; padding: 8px; text-align: left; }
th { background: #f4f4f4; }
.checkbox { margin-right: 10px; }
.critical { color: #e74c3c; }
.warning { color: #f39c12; }
.success { color: #27ae60; }
)";

// Header lines come first, then the body is appended to the same list and everything is joined
// with newlines, leaving no trailing newline; the source text is flattened onto its line.
std::string markdown_checklist(const Manifest& m, const std::string& target, const std::string& generated) {
  std::vector<std::string> lines{"# Secret Migration Checklist",
                                 "",
                                 "**Generated:** " + generated,
                                 "**Source:** " + one_line(m.has_source ? m.source_provider : "Unknown"),
                                 "**Target:** " + target,
                                 "**Total Secrets:** " + std::to_string(m.total_secrets),
                                 "",
                                 "---",
                                 ""};
  render_markdown(checklist_body(m, target).blocks(), lines);
  return text::join(lines, "\n");
}

// A standalone page with the stylesheet embedded; every header value drawn from the manifest,
// target or clock is HTML-escaped.
std::string html_checklist(const Manifest& m, const std::string& target, const std::string& generated) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Secret Migration Checklist</title>\n<style>\n";
  out += kStyleSheet;
  out += "</style>\n</head>\n<body>\n<h1>Secret Migration Checklist</h1>\n";
  out += "<p><strong>Generated:</strong> " + escape::html(generated) + "</p>\n";
  out += "<p><strong>Target:</strong> " + escape::html(target) + "</p>\n";
  out +=
      "<p><strong>Source:</strong> " + escape::html(m.has_source ? m.source_provider : "Unknown") + "</p>\n";
  out += "<p><strong>Total Secrets:</strong> " + std::to_string(m.total_secrets) + "</p>\n<hr>\n";
  render_html(checklist_body(m, target).blocks(), out);
  out += "</body>\n</html>\n";
  return out;
}

// Every named step maps to false, so the JSON checklist starts with all steps unchecked.
Json flags(std::initializer_list<const char*> names) {
  Json out = Json::object();
  for (const char* name : names) out[name] = false;
  return out;
}

// The four priority lists are always present, possibly empty; a secret whose classification is
// none of the four appears in no priority list but is still listed under manual and rotation.
std::string json_checklist(const Manifest& m, const std::string& target, const std::string& generated) {
  Json by_priority = Json::object();
  for (const char* level : {"critical", "high", "medium", "low"}) by_priority[level] = Json::array();
  Json manual = Json::array(), rotation = Json::array();
  for (const auto& s : m.secrets) {
    if (by_priority.contains(s.classification)) {
      Json entry = Json::object();
      entry["name"] = s.name;
      entry["type"] = s.type;
      entry["migration_steps"] = migration_steps(s.type, target);
      by_priority[s.classification].push_back(std::move(entry));
    }
    if (s.manual()) manual.push_back(s.name);
    if (s.needs_rotation()) rotation.push_back(s.name);
  }
  Json out = Json::object();
  out["generated_at"] = generated;
  // A missing source_provider gives null here, while a present empty text stays an empty string.
  out["source_provider"] = m.has_source ? Json(m.source_provider) : Json(nullptr);
  out["target_provider"] = target;
  out["total_secrets"] = m.total_secrets;
  out["pre_migration"] = flags({"export_secrets", "document_rotation", "identify_dependencies",
                                "create_rollback_plan", "schedule_maintenance"});
  out["secrets_by_priority"] = std::move(by_priority);
  out["manual_migration_required"] = std::move(manual);
  out["rotation_required"] = std::move(rotation);
  out["post_migration_validation"] =
      flags({"services_can_retrieve", "no_hardcoded_secrets", "monitoring_healthy", "old_secrets_revoked",
             "compliance_checked"});
  return to_document(out, 2);
}

}  // namespace

ReportGenerator::ReportGenerator(const Clock& clock) : clock_(clock) {}

// The format is checked before the document is read, so an unsupported format throws UsageError
// even for a malformed manifest; the clock is read once per call, after the document was read.
std::string ReportGenerator::generate_checklist(const Json& manifest, const std::string& target_provider,
                                                const std::string& format) const {
  if (format != "markdown" && format != "html" && format != "json") {
    throw UsageError("Unsupported format: " + format);
  }
  const Manifest m = read_manifest(manifest);
  const std::string generated = iso_utc(clock_.now());
  if (format == "markdown") return markdown_checklist(m, target_provider, generated);
  if (format == "html") return html_checklist(m, target_provider, generated);
  return json_checklist(m, target_provider, generated);
}

}  // namespace orvane::secrets
