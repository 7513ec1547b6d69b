# Builds the Mac bundle, a Mach-O i386 MH_BUNDLE for Mac OS X 10.6 and later,
# on Linux: clang for the Darwin target, and LLVM 13's older Mach-O linker
# (ld64.lld.darwinold-13), the one LLVM linker that writes i386, linking
# two-level against stub libraries made from the declarations in
# src/platform/. On a Mac, leave this file out and build with Apple's tools:
#   cmake -S . -B build/macos-i386 -G Ninja -DCMAKE_OSX_ARCHITECTURES=i386
#         -DCMAKE_OSX_DEPLOYMENT_TARGET=10.6
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_OSX_ARCHITECTURES i386)
set(CMAKE_OSX_DEPLOYMENT_TARGET 10.6)

set(triple i386-apple-macosx10.6)
find_program(CMAKE_C_COMPILER NAMES clang-14 REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES clang++-14 REQUIRED)
find_program(CMAKE_AR NAMES llvm-ar-14 REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 REQUIRED)
find_program(LBS_MACHO_LINKER NAMES ld64.lld.darwinold-13 REQUIRED)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
# No Darwin SDK here: the plugin needs none, as it declares the C calls it
# makes and includes only the compiler's freestanding headers.
set(CMAKE_C_FLAGS_INIT "-nostdlibinc")
set(CMAKE_CXX_FLAGS_INIT "-nostdlibinc -nostdinc++")
# The compiler checks cannot link for the target.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
