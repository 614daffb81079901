# The browser build with Debian's emscripten (3.1.6: clang 14, libc++ 13). Programs built here
# are run by node, which is also how CTest runs the headless tests.
# Node 18 and later fetch the .wasm with their own fetch(), which cannot read a file path: the
# loader then falls back to reading the file, as it did before node had fetch().
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-experimental-fetch CACHE STRING "Runs wasm programs")
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
