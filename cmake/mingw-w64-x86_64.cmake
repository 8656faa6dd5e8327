# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads: std::thread and
# std::mutex need them). Used by scripts/build-windows.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TREVLOMAX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TREVLOMAX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TREVLOMAX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TREVLOMAX_MINGW_TRIPLET}-windres)
set(CMAKE_ASM_COMPILER ${TREVLOMAX_MINGW_TRIPLET}-gcc-posix)

# Only the mingw tree: the host's /usr/include must never reach a Windows compile.
set(CMAKE_FIND_ROOT_PATH /usr/${TREVLOMAX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One exe that needs no DLL beside it (libstdc++, winpthread, zlib linked in).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
