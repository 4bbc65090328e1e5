# Helpers that give every library, executable and test binary the same settings.

find_program(ORVANE_CCACHE ccache)
if(ORVANE_CCACHE)
  # Paths under the source folder are hashed relative to the build folder and the working
  # directory is left out of the hash, so a clone in another folder, and the stub build next to
  # this one, reuse the same cache entries.
  set(ORVANE_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
                             ${ORVANE_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ORVANE_CCACHE_LAUNCHER})
  set(CMAKE_C_COMPILER_LAUNCHER ${ORVANE_CCACHE_LAUNCHER})
endif()
# No absolute path of the checkout lands in an object (debug info, __FILE__), so objects are
# the same wherever the tree is built.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)

# Sanitizer builds instrument everything but the grammars' generated parse tables (see
# src/syntax); a finding stops the test that hit it instead of scrolling past.
if(ORVANE_SANITIZE)
  add_compile_options(-fsanitize=${ORVANE_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ORVANE_SANITIZE})
endif()
if(ORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVANE_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

add_library(orvane_warnings INTERFACE)
# Designated initializers that leave optional fields out are the intended style.
target_compile_options(orvane_warnings INTERFACE -Wall -Wextra -Wshadow -Wno-missing-field-initializers)
if(ORVANE_WARNINGS_AS_ERRORS)
  target_compile_options(orvane_warnings INTERFACE -Werror)
endif()

function(orvane_apply_settings target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  target_link_libraries(${target} PRIVATE orvane_warnings)
  if(ORVANE_CLANG_TIDY)
    set_target_properties(${target} PROPERTIES CXX_CLANG_TIDY clang-tidy)
  endif()
endfunction()

# orvane_library(<module> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# Declares orvane_<module> with the alias orvane::<module>; headers are included as "<module>/x.h".
function(orvane_library module)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(orvane_${module} STATIC ${ARG_SOURCES})
  add_library(orvane::${module} ALIAS orvane_${module})
  target_include_directories(orvane_${module} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
  target_link_libraries(orvane_${module} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  orvane_apply_settings(orvane_${module})
endfunction()

# orvane_test(<name> [END_TO_END] SOURCES ... DEPS ... [DATA_DIR dir] [LABELS ...])
# One GoogleTest binary <name>_tests; every test case becomes its own CTest entry. A unit test
# binary builds as soon as the libraries it tests do. END_TO_END binaries run the built `orvane`
# (ORVANE_BINARY, run_orvane) and are the only ones that wait for the whole product.
function(orvane_test name)
  cmake_parse_arguments(ARG "END_TO_END" "DATA_DIR" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name}_tests ${ARG_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} orvane::test_support GTest::gmock_main)
  orvane_apply_settings(${name}_tests)
  if(ARG_END_TO_END)
    target_link_libraries(${name}_tests PRIVATE orvane::e2e_support)
    add_dependencies(${name}_tests orvane)
    target_compile_definitions(${name}_tests PRIVATE ORVANE_BINARY="$<TARGET_FILE:orvane>")
  endif()
  if(ARG_DATA_DIR)
    target_compile_definitions(${name}_tests PRIVATE ORVANE_TEST_DATA_DIR="${ARG_DATA_DIR}")
  endif()
  target_compile_definitions(${name}_tests PRIVATE ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # One label per binary: gtest_discover_tests cannot pass a list through its generated script.
  set(label unit)
  if(ARG_LABELS)
    list(GET ARG_LABELS 0 label)
  elseif(ARG_END_TO_END)
    set(label e2e)
  endif()
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()
