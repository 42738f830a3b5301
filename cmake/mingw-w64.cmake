# Cross-builds Tovrask for 64-bit Windows with Debian's mingw-w64 (the -posix compilers:
# the win32 thread model has no std::thread or std::mutex).
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# Everything links statically (libgcc, libstdc++, winpthread), so the .exe files need no
# DLL beside them. Programs built here run under Wine through tests/wine/run, which itself
# must run inside the isolated LAN (tests/lan/run).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVRASK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVRASK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVRASK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVRASK_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOVRASK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static also pulls winpthread in statically; the two -static-lib flags keep the
# compiler's own runtimes out of DLLs even where a library asks for the shared ones.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")



get_filename_component(TOVRASK_TOOLCHAIN_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TOVRASK_TOOLCHAIN_ROOT}/tests/wine/run")
