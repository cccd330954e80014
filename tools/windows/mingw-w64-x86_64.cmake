# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model, so std::thread works).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZB_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ZB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZB_MINGW_TRIPLE}-windres)

# The dependencies built by tools/windows/build-deps.sh, then the mingw-w64 system root (zlib from Debian).
if(NOT ZB_WINDOWS_DEPS)
    set(ZB_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../../build/windows-deps/prefix")
endif()
set(CMAKE_FIND_ROOT_PATH "${ZB_WINDOWS_DEPS}" /usr/${ZB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static everything: a folder with the exe and its data runs without any DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# pkg-config reads only the cross-built libraries' files.
set(ENV{PKG_CONFIG_LIBDIR} "${ZB_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)
# zlib's import library sits beside its static one: the static one.
set(ZLIB_USE_STATIC_LIBS ON)

# The build's own programs (the tests, their discovery) run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-test-run.sh")
