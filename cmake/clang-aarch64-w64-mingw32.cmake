# ARM64 Windows compile check: clang 16 targets aarch64-w64-mingw32 against Debian's mingw-w64 headers and
# libc++ 16, the C++ library of the LLVM mingw toolchains that build for ARM64 Windows (libstdc++ 12 hides
# std::expected from clang 16, whose concepts level it does not accept). There is no ARM64 linker or
# runtime on our machines, so this build compiles every source and links nothing (QUORV_COMPILE_ONLY).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_CXX_COMPILER_TARGET aarch64-w64-mingw32)
# Archives only appear in the compiler checks: binutils ar stores any object without reading it.
set(CMAKE_AR ar)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem /usr/lib/llvm-16/include/c++/v1 -isystem /usr/share/mingw-w64/include")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(QUORV_COMPILE_ONLY ON CACHE BOOL "Compile every source, link nothing" FORCE)
