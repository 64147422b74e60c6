# Cross-build for 64-bit Windows with Debian's mingw-w64; the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model for compiling and for the tests: GoogleTest and the tests need std::mutex and std::thread,
# which the win32 model of GCC 12 lacks. The shipped programs use neither, so they link the win32 model's runtime
# through SONDEL_PROGRAM_LINKER_LAUNCHER (their CXX_LINKER_LAUNCHER), without the 20 KB of winpthreads that -static
# would put into them.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(SONDEL_PROGRAM_LINKER_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/link-win32-threads")
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the programs need nothing but Windows' own DLLs. A MinSizeRel build links them stripped: the
# debug sections and symbol table of mingw's own objects would otherwise be three quarters of the file.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT "-s")

# Every Windows program that CTest (or a build step) runs goes through Wine in a private prefix of this build
# tree, under a virtual X server of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine/wine-run;${CMAKE_BINARY_DIR}/wine")
