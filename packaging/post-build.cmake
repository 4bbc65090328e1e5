# Run by cpack after it has written the packages (CPACK_POST_BUILD_SCRIPTS).
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(file MATCHES "\\.ddeb$")
    execute_process(COMMAND ${CPACK_ORVANE_SOURCE_DIR}/packaging/repack-dbgsym.sh ${file} ${CPACK_PACKAGE_NAME}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "could not repack ${file}")
    endif()
  endif()
endforeach()
