#pragma once
/// Random version-4 UUIDs.
#include <functional>
#include <string>

namespace orvane {

/// A fresh random version-4 UUID in its 36-character lower-case text form.
std::string uuid4();

/// Replaces the random source for tests (nullptr restores the default); the generator receives
/// a 16-byte buffer to fill.
void set_uuid_random_source(std::function<void(unsigned char*)> fill);

}  // namespace orvane
