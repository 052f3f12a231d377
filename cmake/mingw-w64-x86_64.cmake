# Cross-builds the viewer for 64-bit Windows consoles with Debian's MinGW-w64
# compilers (package g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows -DKEST_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
#         '-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG' \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# `make windows` does exactly that.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KEST_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target triple of the MinGW-w64 compilers")
set(CMAKE_C_COMPILER ${KEST_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${KEST_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${KEST_MINGW_PREFIX}-windres)

# Headers and libraries come from the target's tree only; the build's own
# programs (cmake, make) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KEST_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The .exe is handed to users who have no compiler's run-time DLLs: link the
# C++ and GCC run-times (and any thread library) into it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
