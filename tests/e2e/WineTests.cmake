# Registration of tests that run under Wine in the Xvfb session of the wine_session fixture.
# Included from tests/tools, which is added before the folders that register such tests; the
# functions are global, so they take nothing from the including folder's variables.
find_program(PELAGON_PYTHON3 python3 REQUIRED)
set(PELAGON_SESSION_ENV ${CMAKE_BINARY_DIR}/wine-session.env)

# pelagon_wine_test(<target> [args...]): a Windows test executable, run through the emulator
# (tests/wine-run.sh) inside the session.
function(pelagon_wine_test target)
  add_test(NAME ${target} COMMAND ${target} ${ARGN})
  set_tests_properties(${target} PROPERTIES
    FIXTURES_REQUIRED wine_session
    RUN_SERIAL TRUE
    TIMEOUT 300
    ENVIRONMENT "PELAGON_SESSION_ENV=${CMAKE_BINARY_DIR}/wine-session.env")
endfunction()

# pelagon_e2e_test(<name> <script.py> [TIMEOUT <seconds>]): a python3 script using harness.py.
# Pelagon.exe is passed by its expected path, so the test can be registered before the program links.
function(pelagon_e2e_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 E2E "" "TIMEOUT" "")
  if(NOT E2E_TIMEOUT)
    set(E2E_TIMEOUT 300)
  endif()
  get_filename_component(script_path ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${PELAGON_PYTHON3} ${script_path})
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wine_session
    RUN_SERIAL TRUE
    TIMEOUT ${E2E_TIMEOUT}
    ENVIRONMENT "PELAGON_SESSION_ENV=${CMAKE_BINARY_DIR}/wine-session.env;PELAGON_BUILD_DIR=${CMAKE_BINARY_DIR};PELAGON_EXE=${CMAKE_BINARY_DIR}/Pelagon.exe;PELAGON_TARGET_WINDOW_EXE=$<TARGET_FILE:TargetWindow>;PELAGON_WINPROBE_EXE=$<TARGET_FILE:WinProbe>;PELAGON_E2E_ARTIFACTS=${CMAKE_BINARY_DIR}/e2e-artifacts;PYTHONPATH=${CMAKE_CURRENT_FUNCTION_LIST_DIR};PYTHONDONTWRITEBYTECODE=1")
endfunction()
