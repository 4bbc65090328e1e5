# orvane_moto_fixture(<module>): one moto_server for the whole CTest run of <module>_tests and
# <module>_e2e_tests.
# Every discovered test of the binary requires the fixture and finds the server through
# ORVANE_MOTO_STATE; run directly (outside CTest), the binary starts its own server.
function(orvane_moto_fixture module)
  set(state ${CMAKE_CURRENT_BINARY_DIR}/moto-state)
  set(script ${PROJECT_SOURCE_DIR}/tests/support/moto_server.sh)
  add_test(NAME ${module}_moto_start COMMAND ${script} start ${state})
  add_test(NAME ${module}_moto_stop COMMAND ${script} stop ${state})
  set_tests_properties(${module}_moto_start PROPERTIES FIXTURES_SETUP ${module}_moto TIMEOUT 120)
  set_tests_properties(${module}_moto_stop PROPERTIES FIXTURES_CLEANUP ${module}_moto)
  # Runs after the file gtest_discover_tests writes, which lists the tests in <target>_TESTS.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${module}_moto_fixture.cmake)
  file(WRITE ${include_file} "")
  foreach(binary ${module}_tests ${module}_e2e_tests)
    file(APPEND ${include_file}
         "if(${binary}_TESTS)\n"
         "  set_tests_properties(\${${binary}_TESTS} PROPERTIES FIXTURES_REQUIRED ${module}_moto\n"
         "                       ENVIRONMENT \"ORVANE_MOTO_STATE=${state}\")\n"
         "endif()\n")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
