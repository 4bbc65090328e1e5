#pragma once
/// AWS Signature Version 4: signed requests and presigned URLs.
#include <chrono>
#include <string>

#include "aws/credentials.h"
#include "core/time.h"
#include "net/http.h"

namespace orvane::aws {

/// What a signature is bound to.
struct SigningParams {
  std::string region;
  std::string service;  ///< the signing name, e.g. "s3", "monitoring", "bedrock"
  TimePoint time;
  /// S3 rules: the path is signed as sent (no normalising or second encoding) and the payload
  /// hash travels in X-Amz-Content-SHA256.
  bool s3 = false;
};

/// The intermediate texts of one signature, for tests and debugging. None of them contains the
/// secret key; the canonical request holds the session token when there is one.
struct SignatureDetails {
  std::string canonical_request;
  std::string string_to_sign;
  std::string signature;  ///< lower-case hex
  std::string signed_headers;
  std::string credential_scope;
};

/// Signs `request` in place: sets X-Amz-Date, X-Amz-Security-Token (with a session token),
/// X-Amz-Content-SHA256 (S3) and Authorization, replacing earlier values. Every header of the
/// request is signed (except hop-by-hop ones and User-Agent), plus Host. `request.url` must be
/// fully percent-encoded.
SignatureDetails sign_request(net::HttpRequest& request, const Credentials& credentials,
                              const SigningParams& params);

/// A presigned URL for `method url`, valid for `expires` (at most 604800 s for S3): the URL with
/// X-Amz-Algorithm, -Credential, -Date, -Expires, -SignedHeaders (host), -Security-Token and
/// -Signature added to its query. S3 URLs sign the payload as UNSIGNED-PAYLOAD.
std::string presign_url(const std::string& method, const std::string& url, const Credentials& credentials,
                        const SigningParams& params, std::chrono::seconds expires,
                        SignatureDetails* details = nullptr);

/// Percent-decodes text (no "+" handling).
std::string url_decode(std::string_view s);

}  // namespace orvane::aws
