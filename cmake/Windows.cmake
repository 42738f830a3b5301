# The Windows build (configured with cmake/mingw-w64.cmake): system libraries, compile
# definitions, GoogleTest built from Debian's sources with the cross compiler, and how the
# tests run (under Wine, inside the isolated LAN).

if(NOT CMAKE_CROSSCOMPILING AND NOT CMAKE_HOST_WIN32)
  message(FATAL_ERROR "The Windows build is a cross build: configure it with -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake")
endif()

# <windows.h> without its min/max macros (they break std::min) and without the old
# <winsock.h>, which clashes with <winsock2.h>.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)

# Each test program runs once, as one CTest entry, in an isolated LAN of its own and under
# a Wine of its own: starting Wine costs about a second, too much to pay for each case.
set(TOVRASK_WINE_ROOT ${CMAKE_BINARY_DIR}/wine)
set(TOVRASK_TEST_EMULATOR
    ${PROJECT_SOURCE_DIR}/tests/lan/run ${PROJECT_SOURCE_DIR}/tests/wine/run --root ${TOVRASK_WINE_ROOT})

# Debian's googletest package ships the sources; nothing is downloaded.
set(TOVRASK_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
