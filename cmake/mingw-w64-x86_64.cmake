# Cross-building the Windows programs on Debian with its mingw-w64 (the
# posix thread flavour: the C++ library then has threads, mutexes and
# call_once, which the code and GoogleTest use; -static keeps its
# winpthreads inside the programs).
#
# ORVESSA_WINDOWS_PREFIX names where the libraries built for Windows from
# Debian's sources were installed (scripts/build-windows.sh does that).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(ORVESSA_WINDOWS_PREFIX "" CACHE PATH "Libraries built for Windows (include/, lib/)")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${ORVESSA_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config answers for the Windows libraries only (ours, and Debian's zlib
# for mingw-w64), and as for static linking: with what each library needs
# in turn.
if(ORVESSA_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${ORVESSA_WINDOWS_PREFIX}/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(PKG_CONFIG_ARGN --static)
# One file each, nothing beside it: the C and C++ runtimes of the compiler
# and winpthreads linked in. The linker dates a program by the clock
# unless told not to, which no two builds would share: its header's
# time stamp stays 0.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
# Release programs go without their symbol tables (half their size).
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
