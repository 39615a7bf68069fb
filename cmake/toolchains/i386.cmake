# Builds for Debian's i386 with its cross compiler (g++-i686-linux-gnu) and runs
# what it builds under qemu-user, so ctest runs the tests as that machine would:
#   cmake -S . -B build-i386 --toolchain cmake/toolchains/i386.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386;-L;/usr/i686-linux-gnu)
# qemu-i386 7.2 hangs in the child of a fork of a dynamically linked i386
# program, and the tests fork to start the program: the tests are linked
# statically (the program itself, which does not fork, as every other).
set(SUNPATH_STATIC_TESTS ON)
