#pragma once
/// Asks each provider's API whether configured credentials are accepted, so nothing is called
/// valid merely because a key is present.
#include "migrate/config/manager.h"
#include "scanners/heroku_scanner.h"

namespace orvane::migrate {

/// Heroku: GET /account; AWS: STS GetCallerIdentity (region from the credentials, else the
/// standard sources). Credentials that fail `validate()`, and providers without an API check,
/// are invalid without a request. Never throws.
scanners::CredentialCheck check_provider_credentials(const Credentials& credentials,
                                                     const scanners::HerokuScannerSettings& heroku = {});

}  // namespace orvane::migrate
