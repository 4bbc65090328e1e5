#include "core/uuid.h"

#include <sys/random.h>
#include <unistd.h>

#include <mutex>

#include "core/error.h"

namespace orvane {
namespace {

std::mutex source_mutex;
std::function<void(unsigned char*)> test_source;

}  // namespace

void set_uuid_random_source(std::function<void(unsigned char*)> fill) {
  std::lock_guard lock(source_mutex);
  test_source = std::move(fill);
}

std::string uuid4() {
  unsigned char bytes[16];
  {
    std::lock_guard lock(source_mutex);
    if (test_source) {
      test_source(bytes);
    } else {
      // The kernel's generator, on Linux and macOS alike: it blocks only until it is seeded,
      // early in boot, and fills up to 256 bytes in one call.
      if (getentropy(bytes, sizeof bytes) != 0) throw Error("the random number generator failed");
    }
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[bytes[i] >> 4];
    out += hex[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace orvane
