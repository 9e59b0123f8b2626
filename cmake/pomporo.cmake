# Helpers shared by the CMake files of src/, tools/ and tests/.

# pomporo_module(NAME DIR DEPS... [EXCLUDE FILE...]) makes the static library
# NAME from every .cpp in DIR (so new files need no CMake edit) but the files
# named after EXCLUDE, which a library of their own holds.
function(pomporo_module name dir)
  cmake_parse_arguments(M "" "" "EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX ".*/main\\.cpp$")
  foreach(f ${M_EXCLUDE})
    list(REMOVE_ITEM srcs ${dir}/${f})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${M_UNPARSED_ARGUMENTS})
endfunction()

# pomporo_test(NAME SOURCES... LIBS ...) adds a GoogleTest executable and
# registers its cases with CTest. Tests run with the off-screen video driver
# and the dummy audio driver, so they need neither a display nor a sound card.
if(POMPORO_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
#
# LABEL (default "unit") groups tests: "unit" tests need nothing but the build
# of the code and run again under the sanitizers in CI; "content" tests need
# the built Data.bin; "e2e" tests drive the real game under Xvfb.
function(pomporo_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT POMPORO_TESTS)
    return()
  endif()
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    POMPORO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    POMPORO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # No test reads the settings of whoever runs it (XDG_CONFIG_HOME names a
  # folder that does not exist: the game's defaults).
  # The environment goes through env(1) as the test's launcher: a list given
  # to the ENVIRONMENT property would be cut at its first semicolon on the way
  # through test discovery.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "/usr/bin/env;SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;ASAN_OPTIONS=detect_leaks=0;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/tests/no-config")
  # Tests on a real (virtual) display run one at a time: each drives a whole
  # program rendering in software, and two at once only slow each other down.
  # (They wait on what the program reports, so they would pass either way.)
  set(lock "")
  if(T_LABEL STREQUAL "e2e")
    set(lock RESOURCE_LOCK xserver)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ${lock}
    DISCOVERY_TIMEOUT 60)
endfunction()

# pomporo_fuzz(NAME SOURCES... LIBS ... SEEDS ...) adds a libFuzzer target
# (clang, with POMPORO_FUZZ=ON). SEEDS are files of the repository copied into
# the target's corpus folder, build/corpus/NAME, when it is built; CI runs
# each target from that folder for a bounded time under AddressSanitizer and
# UndefinedBehaviorSanitizer.
function(pomporo_fuzz name)
  if(NOT POMPORO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set(corpus ${CMAKE_BINARY_DIR}/corpus/${name})
  add_custom_command(TARGET ${name} POST_BUILD COMMAND ${CMAKE_COMMAND} -E make_directory ${corpus} VERBATIM)
  if(F_SEEDS)
    add_custom_command(TARGET ${name} POST_BUILD COMMAND ${CMAKE_COMMAND} -E copy ${F_SEEDS} ${corpus} VERBATIM)
  endif()
endfunction()
