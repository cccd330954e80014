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
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

# Every program of the tools folder.
get_property(tool_folders DIRECTORY ${PROJECT_SOURCE_DIR}/tools PROPERTY SUBDIRECTORIES)
foreach(folder IN LISTS tool_folders)
    get_property(folder_targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS folder_targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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
set(zb_pkgconfig_words ${zb_install_externals})
list(FILTER zb_pkgconfig_words EXCLUDE REGEX "\\$<")
list(JOIN zb_pkgconfig_words " " zb_pkgconfig_externals)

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
Version: 3.01
Cflags: -I\${includedir}
Libs: -L\${libdir} -lzblib
Libs.private: ${zb_pkgconfig_externals}
")

install(FILES ${PROJECT_BINARY_DIR}/install/zblibConfig.cmake DESTINATION ${zb_cmake_dir})
install(FILES ${PROJECT_BINARY_DIR}/install/zblib.pc DESTINATION ${zb_pkgconfig_dir})
