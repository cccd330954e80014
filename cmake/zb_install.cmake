# Installing the library for other programs: one static library, libzblib.a,
# holding the objects of every zb_ library that `zblib` links (found by walking
# the link graph, so a new subsystem installs without an edit here), the public
# headers, the tools, a CMake package (find_package(zblib) gives zblib::zblib)
# and a pkg-config file (zblib.pc). The outside libraries the package carries
# are what each of those libraries links (noted by zb_library, see zb.cmake),
# in an order where each comes after everything that needs it.
include(GNUInstallDirs)

# Depth first over the zb_ libraries from `target`: each is appended after the ones it uses.
function(zb_walk_libraries target)
    get_property(seen GLOBAL PROPERTY ZB_INSTALL_SEEN)
    if(target IN_LIST seen)
        return()
    endif()
    set_property(GLOBAL APPEND PROPERTY ZB_INSTALL_SEEN ${target})
    zb_link_items(${target} items)
    foreach(item IN LISTS items)
        if(TARGET ${item})
            get_target_property(imported ${item} IMPORTED)
            if(NOT imported)
                zb_walk_libraries(${item})
            endif()
        endif()
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
        set_property(GLOBAL APPEND PROPERTY ZB_INSTALL_LIBRARIES ${target})
    endif()
endfunction()

zb_walk_libraries(zblib)
get_property(zb_install_libraries GLOBAL PROPERTY ZB_INSTALL_LIBRARIES)
# Users first, then what they use; each outside library after the last library that needs it.
set(zb_install_externals "")
set(users_first ${zb_install_libraries})
list(REVERSE users_first)
foreach(library IN LISTS users_first)
    get_target_property(words ${library} ZB_OUTSIDE_LINKS)
    if(NOT words)
        continue()
    endif()
    foreach(word IN LISTS words)
        # A bare name is one of the project's libraries (inside libzblib.a already) or a system library.
        if(word MATCHES "^-" OR word MATCHES "^\\$<" OR IS_ABSOLUTE "${word}")
            list(APPEND zb_install_externals "${word}")
        elseif(NOT TARGET ${word})
            list(APPEND zb_install_externals "-l${word}")
        endif()
    endforeach()
endforeach()
list(REVERSE zb_install_externals)
list(REMOVE_DUPLICATES zb_install_externals)
list(REVERSE zb_install_externals)

# The one installed archive: the objects of every zb_ library.
add_library(zblib_installed STATIC)
set_target_properties(zblib_installed PROPERTIES OUTPUT_NAME zblib LINKER_LANGUAGE CXX
                                                 ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/install)
foreach(library IN LISTS zb_install_libraries)
    target_sources(zblib_installed PRIVATE $<TARGET_OBJECTS:${library}>)
endforeach()
install(TARGETS zblib_installed ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# Everything the installation copies and nothing else (make install builds this target, then installs).
add_custom_target(install_parts)
add_dependencies(install_parts zblib_installed)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

# Every program of the tools folder.
get_property(tool_folders DIRECTORY ${PROJECT_SOURCE_DIR}/tools PROPERTY SUBDIRECTORIES)
foreach(folder IN LISTS tool_folders)
    get_property(folder_targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS folder_targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
            add_dependencies(install_parts ${target})
        endif()
    endforeach()
endforeach()

# The package files find the prefix from where they are installed, so the copy can move.
# pkg-config has no use for the (rare) configuration-dependent items.
set(zb_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zblib)
set(zb_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH zb_cmake_to_prefix /prefix/${zb_cmake_dir} /prefix)
file(RELATIVE_PATH zb_pkgconfig_to_prefix /prefix/${zb_pkgconfig_dir} /prefix)
list(JOIN zb_install_externals ";" zb_cmake_externals)

# pkg-config: an outside library with a pkg-config module of its own goes into Requires.private (the module
# brings its own paths and dependencies), when every library that module asks for in a static link is there
# to link (FFmpeg's modules name the static forms of dozens of codecs a system rarely has); the rest stay
# link words in Libs.private, as -l names when the linker finds them on its own.
find_package(PkgConfig QUIET)

# True when every -l library of `pkg-config --static` for the module is on the linker's path.
function(zb_pkgconfig_static_closure_links module out)
    set(${out} FALSE PARENT_SCOPE)
    execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --static --libs-only-l ${module}
                    OUTPUT_VARIABLE flags ERROR_QUIET RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed)
        return()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
        string(REGEX REPLACE "^-l" "" name "${flag}")
        string(MAKE_C_IDENTIFIER "${name}" variable)
        find_library(ZB_PKGCONFIG_LIBRARY_${variable} NAMES ${name})
        if(NOT ZB_PKGCONFIG_LIBRARY_${variable})
            return()
        endif()
    endforeach()
    set(${out} TRUE PARENT_SCOPE)
endfunction()

# The module among the usual spellings of a library's name whose -l flags name that library and whose static
# link can be made; "" when none.
function(zb_pkgconfig_module_of word out)
    set(${out} "" PARENT_SCOPE)
    if(NOT PKG_CONFIG_EXECUTABLE)
        return()
    endif()
    set(names "")
    if(IS_ABSOLUTE "${word}")
        get_filename_component(real "${word}" REALPATH)
        foreach(path IN ITEMS "${word}" "${real}")
            get_filename_component(file "${path}" NAME)
            if(file MATCHES "^lib(.+)\\.(so|a)(\\..*)?$")
                list(APPEND names "${CMAKE_MATCH_1}")
            endif()
        endforeach()
    elseif(word MATCHES "^-l(.+)$")
        list(APPEND names "${CMAKE_MATCH_1}")
    endif()
    list(REMOVE_DUPLICATES names)
    foreach(name IN LISTS names)
        string(TOLOWER "${name}" lower)
        foreach(module IN ITEMS ${name} lib${name} ${lower} ${name}2 ${name}lib)
            execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --libs-only-l ${module}
                            OUTPUT_VARIABLE flags ERROR_QUIET RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
            if(failed)
                continue()
            endif()
            separate_arguments(flags UNIX_COMMAND "${flags}")
            foreach(candidate IN LISTS names)
                if("-l${candidate}" IN_LIST flags)
                    zb_pkgconfig_static_closure_links(${module} links)
                    if(links)
                        set(${out} ${module} PARENT_SCOPE)
                    endif()
                    return()
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()

set(zb_pkgconfig_words "")
set(zb_pkgconfig_modules "")
foreach(word IN LISTS zb_install_externals)
    if(word MATCHES "\\$<")
        continue()  # configuration-dependent: pkg-config has no use for it
    endif()
    zb_pkgconfig_module_of("${word}" module)
    get_filename_component(folder "${word}" DIRECTORY)
    get_filename_component(file "${word}" NAME)
    if(module)
        list(APPEND zb_pkgconfig_modules ${module})
    elseif(IS_ABSOLUTE "${word}" AND folder IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES
           AND file MATCHES "^lib(.+)\\.so$")
        list(APPEND zb_pkgconfig_words "-l${CMAKE_MATCH_1}")  # the linker finds it by name
    else()
        list(APPEND zb_pkgconfig_words "${word}")
    endif()
endforeach()
list(REMOVE_DUPLICATES zb_pkgconfig_modules)
list(JOIN zb_pkgconfig_words " " zb_pkgconfig_externals)
list(JOIN zb_pkgconfig_modules " " zb_pkgconfig_requires)

file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/install/zblibConfig.cmake CONTENT
"# The zblib package: find_package(zblib) gives the target zblib::zblib, the static
# library with its public headers and the libraries it needs.
get_filename_component(_zblib_prefix \"\${CMAKE_CURRENT_LIST_DIR}/${zb_cmake_to_prefix}\" ABSOLUTE)
if(NOT TARGET zblib::zblib)
    add_library(zblib::zblib STATIC IMPORTED)
    set_target_properties(zblib::zblib PROPERTIES
        IMPORTED_LOCATION \"\${_zblib_prefix}/${CMAKE_INSTALL_LIBDIR}/libzblib.a\"
        INTERFACE_INCLUDE_DIRECTORIES \"\${_zblib_prefix}/${CMAKE_INSTALL_INCLUDEDIR}\"
        INTERFACE_COMPILE_FEATURES cxx_std_20
        INTERFACE_LINK_LIBRARIES \"${zb_cmake_externals}\")
endif()
unset(_zblib_prefix)
")

file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/install/zblib.pc CONTENT
"prefix=\${pcfiledir}/${zb_pkgconfig_to_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: zblib
Description: A C++20 game and multimedia library (static; link with --static)
Version: ${PROJECT_VERSION}
Requires.private: ${zb_pkgconfig_requires}
Cflags: -I\${includedir}
Libs: -L\${libdir} -lzblib
Libs.private: ${zb_pkgconfig_externals}
")

# find_package(zblib 3.0) takes this copy for any 3.x.
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/install/zblibConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)

install(FILES ${PROJECT_BINARY_DIR}/install/zblibConfig.cmake ${PROJECT_BINARY_DIR}/install/zblibConfigVersion.cmake
        DESTINATION ${zb_cmake_dir})
install(FILES ${PROJECT_BINARY_DIR}/install/zblib.pc DESTINATION ${zb_pkgconfig_dir})
