# Cross-building the Windows release on Linux with mingw-w64 (x86-64).
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The -posix compilers are named on purpose: their thread model gives std::thread, std::mutex and
# the atomics the player thread and the tests use; the win32-thread variant of GCC 12 has no
# std::thread. Programs are linked with -static so that only the system's own DLLs are imported
# (-static-libgcc -static-libstdc++ alone still pulls in libwinpthread-1.dll).
#
# Test and build-time tool runs go through tests/wine/wine-run.sh (Wine, with a private prefix in
# the build folder), which CMake uses as the emulator: ctest, test discovery and the custom
# commands that run a freshly built tool.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KRY_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${KRY_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KRY_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${KRY_MINGW_PREFIX}-windres)
set(CMAKE_AR           ${KRY_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${KRY_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${KRY_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

get_filename_component(KRY_TOOLCHAIN_TOP "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(KRY_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "Wine prefix for the build's test and tool runs")
set(CMAKE_CROSSCOMPILING_EMULATOR "${KRY_TOOLCHAIN_TOP}/tests/wine/wine-run.sh;${KRY_WINEPREFIX}")
