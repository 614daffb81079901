# Cross build for 64-bit ARM Linux with Debian's cross compiler and the arm64 -dev packages
# installed through multiarch (tools/install-deps.sh with HORDETOWN_ARM64_DEPS=1). Programs built
# here run under qemu-aarch64, which is also how CTest runs the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Multiarch keeps the target's libraries beside the host's under /usr: with the library
# architecture set, find_library and find_package look in lib/aarch64-linux-gnu and never in the
# host's lib/x86_64-linux-gnu; headers in /usr/include are shared by both.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# Run against the multiarch arm64 C library in /lib/aarch64-linux-gnu. The cross compiler's own copy
# in /usr/aarch64-linux-gnu can lag behind it by a Debian update, and a program loaded with that
# older loader but the newer libraries hangs in its first thread start.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
