# Helpers shared by every folder's CMakeLists.txt.

# The library's own narrow literals are Shift-JIS (code page 932): its log is.
# clang has no other execution character set than UTF-8; the fuzz build uses it as it is.
set(ZB_WARNINGS -Wall -Wextra -Wshadow)
# The presets turn warnings into errors for the project's own targets (not for the libraries it uses), so new
# code with a warning fails its author's build rather than passing quietly.
if(ZB_WERROR)
    list(APPEND ZB_WARNINGS -Werror)
endif()
# A cross build runs the generators of the host's own build (made first by `make build`).
if(CMAKE_CROSSCOMPILING)
    set(ZB_HOST_BUILD "${PROJECT_SOURCE_DIR}/build/default" CACHE PATH "The host build whose generators a cross build runs")
endif()
# The Windows C library hides M_PI and friends from strict C++ unless asked.
if(WIN32)
    add_compile_definitions(_USE_MATH_DEFINES)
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

# The link items of a target as written: what it links itself, or passes on when it has no objects.
# A static library's private links come as $<LINK_ONLY:...>: for an installed copy they are links all the same.
function(zb_link_items target out)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(type STREQUAL "INTERFACE_LIBRARY" OR imported)
        get_target_property(items ${target} INTERFACE_LINK_LIBRARIES)
    else()
        get_target_property(items ${target} LINK_LIBRARIES)
    endif()
    set(cleaned "")
    if(items)
        foreach(item IN LISTS items)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
            if(TARGET ${item})
                get_target_property(aliased ${item} ALIASED_TARGET)
                if(aliased)
                    set(item ${aliased})
                endif()
            endif()
            list(APPEND cleaned "${item}")
        endforeach()
    endif()
    set(${out} "${cleaned}" PARENT_SCOPE)
endfunction()

# The link-line words of an outside (imported) target and of everything it needs, users first:
# its library file, its link options, then its own links.
function(zb_outside_words target out)
    set(words "")
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(file ${target} IMPORTED_LOCATION)
        get_target_property(configurations ${target} IMPORTED_CONFIGURATIONS)
        if(configurations)
            foreach(configuration IN ITEMS RELEASE RELWITHDEBINFO NOCONFIG ${configurations})
                get_target_property(candidate ${target} IMPORTED_LOCATION_${configuration})
                if(candidate)
                    set(file ${candidate})
                    break()
                endif()
            endforeach()
        endif()
        if(file)
            list(APPEND words "${file}")
        endif()
    endif()
    get_target_property(options ${target} INTERFACE_LINK_OPTIONS)
    if(options)
        list(APPEND words ${options})
    endif()
    zb_link_items(${target} items)
    zb_outside_words_of_items("${items}" more)
    list(APPEND words ${more})
    set(${out} "${words}" PARENT_SCOPE)
endfunction()

# The link words of link items: outside targets expanded, the project's own targets left out,
# paths, flags, generator expressions and bare names as they are. A bare name may still be one
# of the project's libraries defined in a later folder: the installed copy sorts that out.
function(zb_outside_words_of_items items out)
    set(words "")
    foreach(item IN LISTS items)
        if(TARGET ${item})
            get_target_property(imported ${item} IMPORTED)
            if(imported)
                zb_outside_words(${item} more)
                list(APPEND words ${more})
            endif()
        elseif(NOT item STREQUAL "")
            list(APPEND words "${item}")
        endif()
    endforeach()
    set(${out} "${words}" PARENT_SCOPE)
endfunction()

# Notes on a library (property ZB_OUTSIDE_LINKS) the link words of the outside libraries it
# links, for the installed copy. Runs at the end of the library's folder, where the imported
# targets it names are visible and every target_link_libraries call on it is done.
function(zb_note_outside_links name)
    zb_link_items(${name} items)
    zb_outside_words_of_items("${items}" words)
    set_property(TARGET ${name} PROPERTY ZB_OUTSIDE_LINKS "${words}")
endfunction()

# zb_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per folder; includes are written from the repository root ("core/log.h").
function(zb_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
    target_compile_options(${name} PRIVATE ${ZB_WARNINGS} ${ZB_CHARSET})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    # A deferred call reads its arguments when it runs: the name goes in as written now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL zb_note_outside_links [[${name}]])")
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
# A libFuzzer target; ctest runs it over its seed folder for a bounded number of inputs. The seeds are made
# by the build ("all"), so every fuzzer starts from them.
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
    # Where the seeds are, for tools/fuzz-long.sh.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}.seeds "${ARG_SEEDS}\n")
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
    # The headless back ends and the sanitizer settings are set by the tests' main (tests/support/test_main.cpp):
    # gtest_discover_tests would hand a test only the first entry of a list-valued ENVIRONMENT.
    if(ZB_TSAN)
        # Only the threaded cases are built here: the target stays out of "all" unless it has some.
        if(NOT ARG_THREADED)
            set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
            return()
        endif()
        add_dependencies(threaded_tests ${name})
    endif()
    # A cross build lists its cases when ctest starts (under the emulator, with the run's one Wine server), not
    # after each link.
    set(discovery)
    if(CMAKE_CROSSCOMPILING)
        set(discovery DISCOVERY_MODE PRE_TEST)
    endif()
    if(ARG_THREADED)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_THREADED}" ${discovery}
            PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS threaded)
        if(NOT ZB_TSAN)
            gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_THREADED}" ${discovery}
                PROPERTIES TIMEOUT ${ARG_TIMEOUT})
        endif()
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${discovery} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
endfunction()
