# Cross build for 64-bit Windows with MinGW-w64 on a Linux host.
#
# The posix thread-model compilers: GoogleTest (and std::thread) need the
# C++11 threads that the win32 model lacks.
set(CMAKE_SYSTEM_NAME Windows)
# CPack names the package after the processor.
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVANTIL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVANTIL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANTIL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANTIL_MINGW_TRIPLET}-windres)

# Look for libraries and headers only in the MinGW sysroot, programs only on
# the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ORVANTIL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program links the C++ runtime, libgcc and winpthreads in, so an .exe
# needs nothing but the DLLs that come with Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Runs the cross-built tests on this host; see cmake/wine-run.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
