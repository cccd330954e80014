# Helpers shared by every folder's CMakeLists.txt.

# The library's own narrow literals are Shift-JIS (code page 932): its log is.
# clang has no other execution character set than UTF-8; the fuzz build uses it as it is.
set(ZB_WARNINGS -Wall -Wextra -Wshadow)
# The presets turn warnings into errors for the project's own targets (not for the libraries it uses), so new
# code with a warning fails its author's build rather than passing quietly.
if(ZB_WERROR)
    list(APPEND ZB_WARNINGS -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(ZB_CHARSET -finput-charset=UTF-8 -fexec-charset=CP932)
else()
    set(ZB_CHARSET)
endif()
if(ZB_FUZZ)
    set(ZB_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_compile_options(${ZB_SANITIZE})
    # Coverage in the library code too, so the fuzzers are guided by what they reach there.
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_link_options(-fsanitize=address,undefined)
endif()
if(ZB_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
# Sanitizer settings for every test run: stop at the first report, so that ctest sees the failure.
set(ZB_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")

# zb_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per folder; includes are written from the repository root ("core/log.h").
function(zb_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
    target_compile_options(${name} PRIVATE ${ZB_WARNINGS} ${ZB_CHARSET})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# zb_executable(NAME SOURCES ... [DEPS ...])
function(zb_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
    target_compile_options(${name} PRIVATE ${ZB_WARNINGS} ${ZB_CHARSET})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# zb_fuzzer(NAME SOURCES ... DEPS ... [SEEDS dir] [RUNS n])
# A libFuzzer target; ctest runs it over its seed folder for a bounded number of inputs.
function(zb_fuzzer name)
    cmake_parse_arguments(ARG "" "SEEDS;RUNS" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_RUNS)
        set(ARG_RUNS 20000)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${ZB_WARNINGS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -E env ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}>
                     -DSEEDS=${ARG_SEEDS} -DCORPUS=${corpus} -DRUNS=${ARG_RUNS}
                     -P ${PROJECT_SOURCE_DIR}/cmake/run_fuzzer.cmake)
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
    add_dependencies(fuzzers ${name})
endfunction()

# zb_test(NAME SOURCES ... [DEPS ...] [TIMEOUT seconds] [THREADED gtest-filter])
# A GoogleTest program; each case runs as its own ctest test, in its own empty
# folder, with the headless back ends, and fails when it leaks memory-manager blocks.
# THREADED names the cases that run several threads (a gtest filter such as "Lock.*:Stream.Threaded*"): they
# carry the ctest label "threaded" and are what the ThreadSanitizer build (ZB_TSAN) builds and runs.
function(zb_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT;THREADED" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    zb_executable(${name} SOURCES ${ARG_SOURCES} DEPS zb_test_support ${ARG_DEPS})
    set(environment "ZBLIB_WINDOW=headless;ZBLIB_AUDIO=headless;ZBLIB_RENDER=software;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
                    ${ZB_SANITIZER_ENVIRONMENT})
    if(ZB_TSAN)
        # Only the threaded cases are built here: the target stays out of "all" unless it has some.
        if(NOT ARG_THREADED)
            set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
            return()
        endif()
        add_dependencies(threaded_tests ${name})
    endif()
    if(ARG_THREADED)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_THREADED}"
            PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS threaded ENVIRONMENT "${environment}")
        if(NOT ZB_TSAN)
            gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_THREADED}"
                PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
        endif()
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
    endif()
endfunction()
