#pragma once
/// Digests and keyed hashes (OpenSSL).
#include <string>
#include <string_view>

namespace orvane::digest {

/// Lower-case hex of the SHA-256 digest.
std::string sha256_hex(std::string_view data);
/// Raw 32-byte SHA-256 digest.
std::string sha256(std::string_view data);
/// Lower-case hex of the MD5 digest.
std::string md5_hex(std::string_view data);
/// Raw HMAC-SHA256 of `data` under `key`.
std::string hmac_sha256(std::string_view key, std::string_view data);
/// Lower-case hex of any bytes.
std::string to_hex(std::string_view bytes);
/// Standard base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace orvane::digest
