# CMake toolchain for the 64-bit Windows cross-build with Debian's mingw-w64
# (g++-mingw-w64-x86-64-posix: GCC with POSIX threads, which std::thread needs).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DVELM_WIN_DEPS=<prefix printed by tools/windows-deps.sh>
#
# VELM_WIN_DEPS (or the environment variable of that name) is the prefix that
# tools/windows-deps.sh built the libraries into. Packages, libraries, headers
# and pkg-config files are looked up there and in the mingw-w64 sysroot only,
# never in the build machine's /usr. tools/windows-deps.sh builds the libraries
# with this file too.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELM_MINGW_TRIPLE x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${VELM_MINGW_TRIPLE}-gcc-posix)
find_program(CMAKE_CXX_COMPILER NAMES ${VELM_MINGW_TRIPLE}-g++-posix)
find_program(CMAKE_RC_COMPILER NAMES ${VELM_MINGW_TRIPLE}-windres)
if(NOT CMAKE_C_COMPILER OR NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "${VELM_MINGW_TRIPLE}-g++-posix not found: install g++-mingw-w64-x86-64-posix "
                      "(tools/install-deps.sh g++-mingw-w64-x86-64-posix)")
endif()

if(NOT VELM_WIN_DEPS AND DEFINED ENV{VELM_WIN_DEPS})
  set(VELM_WIN_DEPS "$ENV{VELM_WIN_DEPS}")
endif()
set(VELM_WIN_DEPS "${VELM_WIN_DEPS}" CACHE PATH "Prefix of the cross-built Windows libraries (tools/windows-deps.sh)")
# try_compile projects read this file again: hand them the prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELM_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${VELM_MINGW_TRIPLE})
if(VELM_WIN_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${VELM_WIN_DEPS}")
  # pkg-config reads only the prefix's .pc files (whose Libs carry the static
  # link line: tools/windows-deps.sh folds Libs.private and Requires.private in).
  set(ENV{PKG_CONFIG_LIBDIR} "${VELM_WIN_DEPS}/lib/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/${VELM_MINGW_TRIPLE}/lib/pkgconfig")
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only: a .dll.a import library found first would put a DLL
# beside the program.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
