/*
 * Tests loading a shared library from a name and a default file, binding its functions by name,
 * and the exact error texts used when the library or one of its functions is missing. It also
 * covers the environment setting that replaces the file to open.
 */
#include "core/shared_library.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/error.h"

namespace orvane {
namespace {

TEST(SharedLibrary, OpensOnFirstUseAndFindsItsFunctions) {
  SharedLibrary library("libm", "libm.so.6");
  ASSERT_TRUE(library.available()) << library.failure();
  EXPECT_EQ(library.failure(), "");
  double (*cosine)(double) = nullptr;
  // bind fills the typed pointer from the named symbol; cos(0.0) must then give exactly 1.0.
  library.bind(cosine, "cos");
  EXPECT_EQ(cosine(0.0), 1.0);
  try {
    library.symbol("orvane_no_such_function");
    FAIL() << "a missing function was found";
  } catch (const Error& e) {
    EXPECT_STREQ(
        e.what(),
        "This command needs libm (libm.so.6) with orvane_no_such_function, which it lacks: install a "
        "newer libm");
  }
}

TEST(SharedLibrary, MissingLibraryIsReportedByNameAndFile) {
  struct Case {
    const char* name;
    const char* soname;
    const char* override_value;  // ORVANE_<NAME>_SONAME, or null
    const char* opened;          // the file the message names
  };
  const Case cases[] = {
      {"libnothing", "libnothing.so.7", nullptr, "libnothing.so.7"},
      // The setting replaces the default file, here a present one with a missing one.
      {"lib-test-math", "libm.so.6", "libm-missing.so.6", "libm-missing.so.6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For the library named lib-test-math, the setting read is ORVANE_LIB_TEST_MATH_SONAME.
    if (c.override_value) setenv("ORVANE_LIB_TEST_MATH_SONAME", c.override_value, 1);
    SharedLibrary library(c.name, c.soname);
    EXPECT_FALSE(library.available());
    EXPECT_NE(library.failure().find(c.opened), std::string::npos) << library.failure();
    try {
      library.symbol("cos");
      FAIL() << "a missing library was used";
    } catch (const Error& e) {
      const std::string expected =
          std::string("This command needs ") + c.name + " (" + c.opened + "), which could not be loaded: ";
      // A prefix check: the loader's own reason follows the colon and differs from system to
      // system.
      EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
    }
    // Cleared after each case so the override does not reach later cases or tests.
    unsetenv("ORVANE_LIB_TEST_MATH_SONAME");
  }
}

}  // namespace
}  // namespace orvane
