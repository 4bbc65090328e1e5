# Servers started once for a whole CTest run and shared by every test process of some binaries
# (gtest_discover_tests makes one process per test case): each binary's tests require the
# fixture and find the server through an environment variable naming its state folder; run
# directly (outside CTest), a binary starts its own server.

# orvane_require_fixture(<binary> <fixture> <VARIABLE=value>): every test of <binary> requires
# <fixture> and sees the variable. The binary's include file runs after the file
# gtest_discover_tests writes, which lists the tests in <binary>_TESTS; CTest offers only
# set_tests_properties there, which replaces a property, so one file per binary sets all of them.
function(orvane_require_fixture binary fixture assignment)
  set_property(GLOBAL APPEND PROPERTY ORVANE_FIXTURES_${binary} ${fixture})
  set_property(GLOBAL APPEND PROPERTY ORVANE_FIXTURE_ENV_${binary} ${assignment})
  get_property(fixtures GLOBAL PROPERTY ORVANE_FIXTURES_${binary})
  get_property(environment GLOBAL PROPERTY ORVANE_FIXTURE_ENV_${binary})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${binary}_fixtures.cmake)
  file(WRITE ${include_file}
       "if(${binary}_TESTS)\n"
       "  set_tests_properties(\${${binary}_TESTS} PROPERTIES FIXTURES_REQUIRED \"${fixtures}\"\n"
       "                       ENVIRONMENT \"${environment}\")\n"
       "endif()\n")
  list(LENGTH fixtures count)
  if(count EQUAL 1)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  endif()
endfunction()

# orvane_service_fixture(<fixture> <script> <variable> <binaries...>): `<script> start <state>`
# sets the server up, `<script> stop <state>` ends it.
function(orvane_service_fixture fixture script variable)
  set(state ${CMAKE_CURRENT_BINARY_DIR}/${fixture}-state)
  add_test(NAME ${fixture}_start COMMAND ${script} start ${state})
  add_test(NAME ${fixture}_stop COMMAND ${script} stop ${state})
  set_tests_properties(${fixture}_start PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 180)
  set_tests_properties(${fixture}_stop PROPERTIES FIXTURES_CLEANUP ${fixture})
  foreach(binary ${ARGN})
    orvane_require_fixture(${binary} ${fixture} "${variable}=${state}")
  endforeach()
endfunction()

# orvane_moto_fixture(<module>): one moto_server for <module>_tests and <module>_e2e_tests.
function(orvane_moto_fixture module)
  orvane_service_fixture(${module}_moto "${PROJECT_SOURCE_DIR}/tests/support/test_server.sh;moto" ORVANE_MOTO_STATE
                         ${module}_tests ${module}_e2e_tests)
endfunction()

# orvane_database_fixture(postgres|mariadb <binaries...>): one PostgreSQL cluster or MariaDB server
# for the binaries named, each test making its own database in it.
function(orvane_database_fixture kind)
  string(TOUPPER ${kind} KIND)
  list(GET ARGN 0 first)
  orvane_service_fixture(${first}_${kind} "${PROJECT_SOURCE_DIR}/tests/support/test_server.sh;${kind}"
                         ORVANE_${KIND}_STATE ${ARGN})
endfunction()
