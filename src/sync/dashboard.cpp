/*
 * Runs the sync commands against the dashboard API. configure tests a key and stores it, and
 * status reports the configuration and probes the server. push and sync_scan_result turn a result
 * document into a scan record and post it. Each command first obtains the key and base URL through
 * config.h, and an unreadable config file stops it. Request URLs are built with endpoint and sent
 * through get or post_scan, which call check_key_transport before a key header is attached and
 * send via send_honouring_retry_after. Outcomes are written as text on the given stream, and the
 * command functions return exit codes instead of throwing.
 */
#include "sync/dashboard.h"

#include <chrono>
#include <iostream>

#include "core/error.h"
#include "core/fs.h"
#include "net/retry_after.h"
#include "sync/config.h"
#include "sync/payload.h"

namespace orvane::sync {
namespace {

using namespace std::chrono_literals;

constexpr const char* kConfigureHint = "   Run: orvane sync configure --api-key YOUR_KEY";

// Joins the base URL and an API path without doubling the slash a user may have typed.
std::string endpoint(const std::string& base, const std::string& path) {
  std::string url = base;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + path;
}

net::HttpResponse get(net::HttpClient& http, const std::string& url, const std::optional<std::string>& key) {
  net::HttpRequest request;
  request.url = url;
  request.timeout = 10s;
  if (key) {
    // Only requests that carry the key are checked, so a keyless /health probe is not refused
    // here.
    check_key_transport(url);
    request.headers.emplace_back("X-API-Key", *key);
  }
  return net::send_honouring_retry_after(http, request);
}

net::HttpResponse post_scan(net::HttpClient& http, const std::string& base, const std::string& key,
                            const Json& payload) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = endpoint(base, "/api/scans");
  // The URL is checked before the key header is set, so a refused URL throws Error without any
  // request being sent.
  check_key_transport(request.url);
  request.timeout = 30s;
  request.headers = {{"X-API-Key", key}, {"Content-Type", "application/json"}};
  request.body = to_line(payload);
  return net::send_honouring_retry_after(http, request);
}

// A member shown as text: strings as they are, other values in JSON form, `fallback` when missing.
std::string shown(const Json& object, const char* key, const std::string& fallback) {
  if (!object.is_object() || !object.contains(key) || object[key].is_null()) return fallback;
  const Json& value = object[key];
  // For example, a count of 42 prints as "42" and an object prints as its one-line JSON; a null
  // member counts as missing.
  return value.is_string() ? value.get<std::string>() : to_line(value);
}

Json parse_document(const std::filesystem::path& file) {
  const std::string text = fs::read_file(file);
  // push tells parse failures apart by kind, so the non-object case below uses kind usage and is
  // not printed as "Invalid JSON".
  const Json document = parse_json(text, file.string());
  // Every result document is an object; a bare number, null or list would go out as an empty
  // scan record and be reported as synced.
  if (!document.is_object())
    throw file_error(file.string(), "the document is not a JSON object", ErrorKind::usage);
  return document;
}

struct Settings {
  std::optional<ApiKey> key;
  std::string url;
};

// An invalid configuration file is never read as "no settings": its error is printed after
// `prefix` and the caller stops.
std::optional<Settings> read_settings(std::ostream& out, const char* prefix) {
  try {
    return Settings{find_api_key(), get_api_url()};
  } catch (const Error& e) {
    out << prefix << e.what() << "\n";
    return std::nullopt;
  }
}

// Transport failures read "Connection error"; a refused URL or a local failure says what it is.
void report_request_error(const Error& e, std::ostream& out) {
  out << (e.kind() == ErrorKind::network ? "❌ Connection error: " : "❌ ") << e.what() << "\n";
}

}  // namespace

int configure(const ConfigureOptions& options, net::HttpClient& http, std::ostream& out) {
  Json config;
  try {
    // An unreadable configuration is reported before anything is sent, and never overwritten.
    config = get_api_config();
  } catch (const Error& e) {
    out << "❌ " << e.what() << "\n";
    return 1;
  }
  // Without an api_url option, the default base URL is tested and then stored, replacing any
  // api_url already in the file.
  const std::string url = options.api_url.value_or(kDefaultApiUrl);
  out << "🔐 Testing API connection...\n";
  try {
    // The URL is refused up front even though /health carries no key, because the key follows in
    // the next request to the same base.
    check_key_transport(url);
    net::HttpResponse health = get(http, endpoint(url, "/health"), std::nullopt);
    if (health.status != 200) {
      out << "❌ Failed to connect to API: " << health.status << "\n";
      return 1;
    }
    // This authenticated request is what proves the key; 401 means the server rejected it, and
    // other non-200 codes are reported by number.
    net::HttpResponse stats = get(http, endpoint(url, "/api/dashboard/stats"), options.api_key);
    if (stats.status == 401) {
      out << "❌ Invalid API key\n";
      return 1;
    }
    if (stats.status != 200) {
      out << "❌ API error: " << stats.status << "\n";
      return 1;
    }
  } catch (const Error& e) {
    report_request_error(e, out);
    return 1;
  }
  // Members other than these two are kept from the file as read, and nothing is written unless
  // both probes succeeded.
  config["api_key"] = options.api_key;
  config["api_url"] = url;
  try {
    save_api_config(config);
  } catch (const Error& e) {
    out << "❌ " << e.what() << "\n";
    return 1;
  }
  out << "✅ API credentials saved!\n"
      << "   Config file: " << config_path().string() << "\n"
      << "   API URL: " << url_without_credentials(url) << "\n"
      << "\n"
      << "💡 You can now sync scans with: orvane sync push scan.json\n";
  return 0;
}

int status(net::HttpClient& http, std::ostream& out) {
  out << "🔍 Checking sync configuration...\n\n";
  std::optional<Settings> settings = read_settings(out, "❌ ");
  if (!settings) return 1;
  const std::optional<ApiKey>& key = settings->key;
  const std::string& url = settings->url;
  if (!key) {
    out << "❌ API Key: not configured\n" << kConfigureHint << "\n";
    // A missing key is a valid state for status, so it returns 0 without testing the connection.
    return 0;
  }
  out << "✅ API Key: configured (" << (key->source == KeySource::environment ? "environment" : "config file")
      << ")\n"
      << "   Key prefix: " << key_prefix(key->value) << "\n";
  out << "📡 API URL: " << url_without_credentials(url) << "\n\n🔗 Testing connection...\n";
  try {
    net::HttpResponse health = get(http, endpoint(url, "/health"), std::nullopt);
    // The health status code is not checked; a body that is not JSON throws, skips the stats
    // request and lands in the "Connection failed" line.
    Json body = parse_json(health.body, endpoint(url, "/health"));
    out << "   Status: " << shown(body, "status", "unknown") << "\n"
        << "   Database: " << shown(body, "database", "unknown") << "\n";
    net::HttpResponse stats = get(http, endpoint(url, "/api/dashboard/stats"), key->value);
    if (stats.status == 200) {
      Json numbers = Json::object();
      try {
        numbers = parse_json(stats.body, endpoint(url, "/api/dashboard/stats"));
      } catch (const Error&) {
        // Counts missing from a connected dashboard read as 0, like absent members.
      }
      out << "\n✅ Connected to dashboard!\n"
          << "   Resources monitored: " << shown(numbers, "resources_monitored", "0") << "\n"
          << "   Scans this week: " << shown(numbers, "scans_this_week", "0") << "\n";
    } else {
      // Any non-200 answer, not only 401, is reported as an auth failure with its code.
      out << "\n❌ Auth failed: " << stats.status << "\n";
    }
  } catch (const Error& e) {
    out << "   ❌ Connection failed: " << e.what() << "\n";
  }
  return 0;
}

int push(const PushOptions& options, net::HttpClient& http, std::ostream& out) {
  // This overload shares one stream between normal and failure output, so in quiet mode failures
  // still appear there.
  return push(options, http, out, out);
}

int push(const PushOptions& options, net::HttpClient& http, std::ostream& shown_out, std::ostream& err) {
  // A stream with no buffer sets badbit on its first write and drops everything, which is how
  // quiet mode silences progress lines.
  std::ostream discarded(nullptr);
  std::ostream& out = options.quiet ? discarded : shown_out;
  std::ostream& fail = options.quiet ? err : shown_out;
  std::optional<Settings> settings = read_settings(fail, "❌ ");
  if (!settings) return 1;
  const std::optional<ApiKey>& key = settings->key;
  const std::string& url = settings->url;
  if (!key) {
    fail << "❌ API key not configured\n"
         << kConfigureHint << "\n"
         << "   Or set: export ORVANE_API_KEY=your_key\n";
    return 1;
  }
  out << "📂 Loading " << options.scan_file.string() << "...\n";
  Json document;
  try {
    document = parse_document(options.scan_file);
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::parse) {
      fail << "❌ Invalid JSON: " << e.what() << "\n";
    } else {
      fail << "❌ " << e.what() << "\n";
    }
    return 1;
  }
  std::optional<std::string> tool = options.tool;
  // An explicit tool option wins even when empty, in which case the check below rejects it instead
  // of detecting from the document.
  if (!tool) tool = detect_tool(document);
  if (!tool || tool->empty()) {
    fail << "❌ Could not detect tool type. Please specify with --tool\n";
    return 1;
  }
  std::string provider = options.provider.value_or("");
  // The provider falls back from the option, to the document's provider member (a number would
  // print as JSON text), to "unknown".
  if (provider.empty()) provider = shown(document, "provider", "");
  if (provider.empty()) provider = "unknown";
  out << "   Tool: " << *tool << "\n   Provider: " << provider << "\n";

  Json payload = build_payload(document, *tool, provider);
  if (options.verbose) {
    const Json& summary = payload["summary"];
    out << "\n📊 Summary:\n"
        << "   Resources scanned: " << summary["resources_scanned"].get<long long>() << "\n"
        << "   Issues found: " << summary["issues_found"].get<long long>() << "\n"
        << "   Critical: " << summary["critical"].get<long long>() << "\n";
  }
  out << "\n🚀 Pushing to " << url_without_credentials(url) << "...\n";
  try {
    net::HttpResponse response = post_scan(http, url, key->value, payload);
    // Only 201 counts as synced; every other outcome falls through to return 1.
    if (response.status == 201) {
      Json body = Json::object();
      try {
        body = parse_json(response.body, response.url);
      } catch (const Error&) {
        // The record was stored; an unreadable answer only loses its id.
      }
      out << "✅ Scan synced successfully!\n"
          << "   ID: " << shown(body, "id", "unknown") << "\n"
          << "   View at: " << get_dashboard_url() << "/dashboard\n";
      return 0;
    }
    if (response.status == 401) {
      fail << "❌ Authentication failed. Check your API key.\n";
    } else if (response.status == 400) {
      Json body = Json::object();
      try {
        body = parse_json(response.body, response.url);
      } catch (const Error&) {
      }
      fail << "❌ Invalid data: " << shown(body, "detail", "Unknown error") << "\n";
    } else {
      fail << "❌ API error: " << response.status << "\n";
      if (options.verbose) fail << "   Response: " << response.body << "\n";
    }
  } catch (const Error& e) {
    report_request_error(e, fail);
  }
  return 1;
}

bool sync_scan_result(const std::filesystem::path& scan_file, const std::string& tool,
                      const std::string& provider, net::HttpClient& http, std::ostream& out) {
  try {
    // An invalid config file is printed as a "Sync skipped" warning, and the function returns
    // false.
    std::optional<Settings> settings = read_settings(out, "⚠️  Sync skipped: ");
    if (!settings) return false;
    const std::optional<ApiKey>& key = settings->key;
    if (!key) {
      out << "⚠️  Sync skipped: API key not configured\n" << kConfigureHint << "\n";
      return false;
    }
    // Unlike push, the tool and provider are taken as given; nothing is detected from the
    // document.
    Json payload = build_payload(parse_document(scan_file), tool, provider);
    net::HttpResponse response = post_scan(http, settings->url, key->value, payload);
    if (response.status == 201) {
      out << "✅ Synced to dashboard\n";
      return true;
    }
    out << "⚠️  Sync failed: " << response.status << "\n";
  } catch (const std::exception& e) {
    out << "⚠️  Sync error: " << e.what() << "\n";
  }
  return false;
}

bool sync_scan_result(const std::filesystem::path& scan_file, const std::string& tool,
                      const std::string& provider) {
  net::HttpClient http;
  return sync_scan_result(scan_file, tool, provider, http, std::cout);
}

}  // namespace orvane::sync
