// Connection strings: whatever libpq would take as the password is gone from the password-free
// form and from redacted messages; URL parsing refuses with the suite's own error only.
#include "core/error.h"
#include "db/connection_url.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane;
  const std::string text = fuzz::text_of(data, size);
  try {
    const std::optional<std::string> password = db::connection_password(text);
    const std::string stripped = db::remove_password(text);
    const std::optional<std::string> left = db::connection_password(stripped);
    fuzz::require(!left || left->empty(), "the password-free form has no password", text + "\n" + stripped);
    // A password with asterisks could be rebuilt from its mask and the text around it.
    if (password && !password->empty() && password->find('*') == std::string::npos) {
      const std::string message = "failed: " + *password + " (" + text + ")";
      const std::string redacted = db::redact_password(message, text);
      fuzz::require(redacted.find(*password) == std::string::npos, "redaction removes the password",
                    text + "\n" + redacted);
    }
    db::display_source(text);
  } catch (const Error&) {
  } catch (const std::exception& e) {
    fuzz::broken("connection strings throw only the suite's error type", e.what());
  }
  try {
    const db::DatabaseUrl url = db::DatabaseUrl::parse(text);
    fuzz::require(!url.port || (*url.port >= 1 && *url.port <= 65535), "ports are in range", text);
  } catch (const UsageError& e) {
    // The messages are fixed texts without an "@": one that held a URL with user info would show it.
    fuzz::require(
        text.find('@') == std::string::npos || std::string(e.what()).find(text) == std::string::npos,
        "errors never quote the URL", e.what());
  } catch (const std::exception& e) {
    fuzz::broken("URL parsing throws only the suite's usage error", e.what());
  }
  return 0;
}
