# The host programs (EXCEL.EXE, WINWORD.EXE, ...) run as child processes with scripts, against
# the test add-ins registered for real in a throw-away prefix.
add_executable(officesim_hostexe_tests hostexe_test.cpp)
target_link_libraries(officesim_hostexe_tests PRIVATE vnt_test_main vnt_platform)
add_dependencies(officesim_hostexe_tests vntTestAddIns officesim_excel officesim_winword vntdiag)
add_test(NAME officesim_hostexe_tests
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/fresh-prefix-run.sh $<TARGET_FILE:officesim_hostexe_tests>)
