# System libraries (installed by scripts/setup-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(pugixml REQUIRED)
find_package(PostgreSQL REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(MARIADB REQUIRED IMPORTED_TARGET libmariadb)
if(ORVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  find_package(httplib QUIET)
endif()

# Opened at run time by the layer that uses them (core/shared_library.h), so a command that needs
# none of them starts without loading them: the build takes only their headers (<name>_headers).
# The loaders open them by soname on ELF systems. macOS names a library's versions its own way,
# and Homebrew's folder is off the loader's search path, so there they open the file the build
# found. The names go into core/library_files.h.
function(orvane_found_library_file target out)
  set(candidates)
  foreach(property IMPORTED_LOCATION IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION_RELWITHDEBINFO
                   IMPORTED_LOCATION_NOCONFIG INTERFACE_LINK_LIBRARIES)
    get_target_property(values ${target} ${property})
    if(values)
      list(APPEND candidates ${values})
    endif()
  endforeach()
  foreach(candidate ${candidates})
    if(IS_ABSOLUTE "${candidate}" AND candidate MATCHES "\\.(so|dylib)")
      set(${out} "${candidate}" PARENT_SCOPE)
      return()
    elseif(candidate MATCHES "/([^/]+)\\.tbd$")
      # The SDK's stub of a system library, which lives in the system's library cache.
      set(${out} "/usr/lib/${CMAKE_MATCH_1}.dylib" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

foreach(entry curl=CURL::libcurl=libcurl.so.4 libpq=PostgreSQL::PostgreSQL=libpq.so.5
              mariadb=PkgConfig::MARIADB=libmariadb.so.3 libcrypto=OpenSSL::Crypto=libcrypto.so.3
              libzip=PkgConfig::LIBZIP=libzip.so.4)
  string(REPLACE "=" ";" entry ${entry})
  list(GET entry 0 name)
  list(GET entry 1 library)
  list(GET entry 2 soname)
  add_library(${name}_headers INTERFACE)
  get_target_property(include_dirs ${library} INTERFACE_INCLUDE_DIRECTORIES)
  target_include_directories(${name}_headers SYSTEM INTERFACE ${include_dirs})
  string(TOUPPER ${name} upper)
  set(ORVANE_${upper}_FILE ${soname})
  if(APPLE)
    orvane_found_library_file(${library} ORVANE_${upper}_FILE)
  endif()
endforeach()

# libharu, for zelkora's PDF reports, is optional: without it `report --format pdf` says so.
# Debian names the library's file after its version (libhpdf-2.3.0.so), which is also its soname.
find_path(HPDF_INCLUDE_DIR hpdf.h)
find_library(HPDF_LIBRARY NAMES hpdf libhpdf)
set(ORVANE_LIBHARU_FILE "")
if(HPDF_INCLUDE_DIR AND HPDF_LIBRARY)
  set(ORVANE_LIBHARU_FILE ${HPDF_LIBRARY})
  if(NOT APPLE)
    get_filename_component(ORVANE_LIBHARU_FILE ${HPDF_LIBRARY} REALPATH)
    get_filename_component(ORVANE_LIBHARU_FILE ${ORVANE_LIBHARU_FILE} NAME)
  endif()
endif()

# yaml-cpp, pugixml, RE2 and utf8proc are loaded by every command, `--help` included, and each
# shared library costs every run its mapping and relocations: they are linked from their static
# archives where the system has them (<name>_library), from the shared libraries elsewhere.
foreach(entry yaml_cpp=yaml-cpp=libyaml-cpp.a pugixml=pugixml=libpugixml.a re2=PkgConfig::RE2=libre2.a
              utf8proc=PkgConfig::UTF8PROC=libutf8proc.a)
  string(REPLACE "=" ";" entry ${entry})
  list(GET entry 0 name)
  list(GET entry 1 shared)
  list(GET entry 2 archive)
  add_library(${name}_library INTERFACE)
  find_library(${name}_ARCHIVE ${archive})
  if(ORVANE_STATIC_LIBRARIES AND ${name}_ARCHIVE)
    foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
      get_target_property(values ${shared} INTERFACE_${property})
      if(values)
        set_property(TARGET ${name}_library APPEND PROPERTY INTERFACE_${property} ${values})
      endif()
    endforeach()
    target_link_libraries(${name}_library INTERFACE ${${name}_ARCHIVE} Threads::Threads)
  else()
    target_link_libraries(${name}_library INTERFACE ${shared})
  endif()
endforeach()
