# One helper registers every test: a GoogleTest program run by CTest with a
# private Windows directory, the Qt offscreen platform and no real home.
# XVFB: the program needs an X server; it runs under tests/with-xvfb.sh,
# which starts its own Xvfb and skips the test when Xvfb is not installed.
# WM <command>: the program needs a window manager as well; with-xvfb.sh
# starts <command> on that display (through WITH_WM) and skips the test when
# the manager is not installed. Implies XVFB.
find_package(GTest REQUIRED)

function(tikora_add_test name)
  cmake_parse_arguments(T "XVFB" "WM" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    TIKORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TIKORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(cmd $<TARGET_FILE:${name}>)
  # No test reaches the session bus of whoever runs them (its notifications).
  set(env "QT_QPA_PLATFORM=offscreen;HOME=${PROJECT_BINARY_DIR}/test-home;XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/test-home/.config;XDG_RUNTIME_DIR=${PROJECT_BINARY_DIR}/test-runtime;DBUS_SESSION_BUS_ADDRESS=unix:path=${PROJECT_BINARY_DIR}/test-runtime/no-bus")
  if(T_WM)
    set(T_XVFB TRUE)
    list(APPEND env "WITH_WM=${T_WM}")
  endif()
  if(T_XVFB)
    set(cmd ${PROJECT_SOURCE_DIR}/tests/with-xvfb.sh ${cmd})
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  set_tests_properties(${name} PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 600
    ENVIRONMENT "${env}")
endfunction()
