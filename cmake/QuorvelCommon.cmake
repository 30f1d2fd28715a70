# Flags shared by every target of the project.
include(CheckLinkerFlag)
# LLVM's linker links the many test programs in a fraction of the time.
check_linker_flag(CXX -fuse-ld=lld QUORVEL_HAVE_LLD)
if(QUORVEL_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()
add_library(quorvel_flags INTERFACE)
target_compile_features(quorvel_flags INTERFACE cxx_std_17)
target_compile_options(quorvel_flags INTERFACE -Wall -Wextra)
target_include_directories(quorvel_flags INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(quorvel_flags INTERFACE QT_NO_FOREACH QT_DEPRECATED_WARNINGS_SINCE=0x050F00)
# Line tables are all a backtrace or a sanitizer report needs; full debug
# information makes every object several times larger and every link slower.
target_compile_options(quorvel_flags INTERFACE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
if(QUORVEL_SANITIZE)
    target_compile_options(quorvel_flags INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(quorvel_flags INTERFACE -fsanitize=address,undefined)
endif()

# Pictures of the interface for people to look at, rendered offscreen on demand.
add_custom_target(screenshots)

# The tests a sanitizer build runs; scripts/test.sh builds this target there.
add_custom_target(sanitize_tests)

# quorvel_add_library(<name> SOURCES ... [LIBS ...])
# One static library per source folder.
function(quorvel_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
    target_link_libraries(${name} PUBLIC quorvel_flags ${ARG_LIBS})
endfunction()

# quorvel_add_test(<name> SOURCES ... LIBS ... [GUI] [XVFB] [SANITIZE] [NET2] [TIMEOUT s] [LABELS ...])
#   GUI       runs on the offscreen platform
#   XVFB      runs under a private Xvfb display (needs a real X screen)
#   SANITIZE  also built and run in the ASan+UBSan configuration
#   NET2      builds network namespaces of its own (needs root); tests run serially
# Every test runs inside the network namespace that scripts/test.sh makes, with
# a private HOME, XDG folders and TMPDIR so no test touches the user's files.
function(quorvel_add_test name)
    cmake_parse_arguments(ARG "GUI;XVFB;SANITIZE;NET2" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(QUORVEL_SANITIZE AND NOT ARG_SANITIZE)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    target_link_libraries(${name} PRIVATE quorvel_flags Qt5::Test ${ARG_LIBS})
    # The code under test is optimised as it ships; the test's own code only
    # needs to run, and compiles at half the cost this way.
    target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
    target_compile_definitions(${name} PRIVATE
        QUORVEL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
        QUORVEL_APP_DIR="${QUORVEL_APP_DIR}")
    if(QUORVEL_SANITIZE)
        add_dependencies(sanitize_tests ${name})
    endif()

    set(cmd $<TARGET_FILE:${name}>)
    if(ARG_XVFB)
        set(cmd ${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh ${cmd})
    endif()
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-env.sh ${cmd})

    set(labels ${ARG_LABELS})
    set(env "")
    if(ARG_GUI)
        list(APPEND env QT_QPA_PLATFORM=offscreen)
        list(APPEND labels gui)
    endif()
    if(ARG_XVFB)
        list(APPEND labels xvfb)
    endif()
    if(ARG_NET2)
        list(APPEND labels net2)
        set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
    if(ARG_SANITIZE)
        list(APPEND labels sanitize)
        list(APPEND env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT})
endfunction()

# quorvel_add_test_run(<test> <run> [XVFB_SCREENS "<W>x<H> ..."] [ARGS ...])
# Runs a registered test program once more under its own name, with its
# labels, sanitizer options and time-out: ARGS pick cases, XVFB_SCREENS gives
# it a private Xvfb display with those screens instead of its usual platform.
function(quorvel_add_test_run test run)
    cmake_parse_arguments(ARG "" "XVFB_SCREENS" "ARGS" ${ARGN})
    if(NOT TARGET ${test})
        return()
    endif()
    get_test_property(${test} ENVIRONMENT env)
    get_test_property(${test} LABELS labels)
    get_test_property(${test} TIMEOUT timeout)
    if(NOT env)
        set(env "")
    endif()
    if(NOT labels)
        set(labels "")
    endif()
    set(cmd $<TARGET_FILE:${test}>)
    if(ARG_XVFB_SCREENS)
        set(cmd ${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh ${cmd})
        list(FILTER env EXCLUDE REGEX "^QT_QPA_PLATFORM=")
        list(APPEND env "QUORVEL_XVFB_SCREENS=${ARG_XVFB_SCREENS}")
        list(REMOVE_ITEM labels gui)
        list(APPEND labels xvfb)
    endif()
    add_test(NAME ${run} COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-env.sh ${cmd} ${ARG_ARGS})
    set_tests_properties(${run} PROPERTIES ENVIRONMENT "${env}" LABELS "${labels}" TIMEOUT ${timeout})
endfunction()
