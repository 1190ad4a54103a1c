# CMake toolchain file for cross-building lovidar for 64-bit Windows with Debian's
# mingw-w64 (POSIX threads flavour) against the prefix that scripts/windows-toolchain builds.
#
# Use:  cmake -G Ninja -S . -B build-win \
#         -DCMAKE_TOOLCHAIN_FILE=scripts/mingw-w64.cmake \
#         -DLOVIDAR_WINDOWS_PREFIX="$(scripts/windows-toolchain | tail -n1)"
# (or export LOVIDAR_WINDOWS_PREFIX instead of passing it). Tests run through
# CMAKE_CROSSCOMPILING_EMULATOR (wine64); source scripts/wine-env first for its environment.
#
# Header-only libraries: /usr/include cannot be put on the cross include path (it holds
# Linux headers), so scripts/windows-toolchain copies the host's nlohmann-json
# (/usr/include/nlohmann + its CMake package, found by find_package(nlohmann_json) through
# the prefix) and installs cpp-httplib's single header (Debian's own /usr/include/httplib.h
# is a split build needing libcpp-httplib.so) with a cpp-httplib.pc into the prefix.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LOVIDAR_MINGW_TRIPLET x86_64-w64-mingw32)

# Try-compile projects need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LOVIDAR_WINDOWS_PREFIX)

if(NOT LOVIDAR_WINDOWS_PREFIX AND DEFINED ENV{LOVIDAR_WINDOWS_PREFIX})
  set(LOVIDAR_WINDOWS_PREFIX "$ENV{LOVIDAR_WINDOWS_PREFIX}")
endif()
if(NOT LOVIDAR_WINDOWS_PREFIX)
  message(FATAL_ERROR
    "mingw-w64.cmake: LOVIDAR_WINDOWS_PREFIX is not set. Build the Windows prefix with "
    "scripts/windows-toolchain (its last output line is the prefix) and pass "
    "-DLOVIDAR_WINDOWS_PREFIX=<that path> or export LOVIDAR_WINDOWS_PREFIX.")
endif()
set(LOVIDAR_WINDOWS_PREFIX "${LOVIDAR_WINDOWS_PREFIX}" CACHE PATH
    "Prefix holding the cross-built Qt, libcurl and GoogleTest (from scripts/windows-toolchain)")
# Keep it in the environment too, so that try_compile() sub-projects see it.
set(ENV{LOVIDAR_WINDOWS_PREFIX} "${LOVIDAR_WINDOWS_PREFIX}")

find_program(CMAKE_C_COMPILER NAMES ${LOVIDAR_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${LOVIDAR_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${LOVIDAR_MINGW_TRIPLET}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${LOVIDAR_MINGW_TRIPLET}-gcc-ar-posix ${LOVIDAR_MINGW_TRIPLET}-ar)
find_program(CMAKE_RANLIB NAMES ${LOVIDAR_MINGW_TRIPLET}-gcc-ranlib-posix ${LOVIDAR_MINGW_TRIPLET}-ranlib)

set(LOVIDAR_MINGW_SYSROOT /usr/${LOVIDAR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH "${LOVIDAR_WINDOWS_PREFIX}" "${LOVIDAR_MINGW_SYSROOT}")
# Programs (moc, rcc, ...) from the host; libraries, headers and packages from the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Without this, find_package(Qt6) would not see the prefix's lib/cmake.
list(APPEND CMAKE_PREFIX_PATH "${LOVIDAR_WINDOWS_PREFIX}")

# pkg-config (pkg_check_modules) sees only the prefix's .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${LOVIDAR_WINDOWS_PREFIX}/lib/pkgconfig:${LOVIDAR_WINDOWS_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})

# Qt's host tools (moc, rcc, uic, ...) come from Debian's own Qt 6.
set(QT_HOST_PATH "/usr" CACHE PATH "Host Qt used for Qt's build tools")
file(GLOB _lovidar_qt_host_info "/usr/lib/*/cmake/Qt6HostInfo" "/usr/lib/cmake/Qt6HostInfo")
if(_lovidar_qt_host_info)
  list(GET _lovidar_qt_host_info 0 _lovidar_qt_host_info)
  get_filename_component(_lovidar_qt_host_cmake "${_lovidar_qt_host_info}" DIRECTORY)
  set(QT_HOST_PATH_CMAKE_DIR "${_lovidar_qt_host_cmake}" CACHE PATH "Host Qt's CMake packages")
  # lupdate and lrelease for the window's translations are the host's as well (Debian's
  # qt6-tools-dev and qt6-l10n-tools): a .qm file is the same on every system, and the prefix's
  # Qt has no Linguist tools. Qt's own lookup of *Tools packages through QT_HOST_PATH finds
  # them too; naming the package's folder leaves no other to be taken.
  if(EXISTS "${_lovidar_qt_host_cmake}/Qt6LinguistTools/Qt6LinguistToolsConfig.cmake")
    set(Qt6LinguistTools_DIR "${_lovidar_qt_host_cmake}/Qt6LinguistTools" CACHE PATH
        "Host Qt's Linguist tools (lupdate, lrelease)")
  endif()
endif()

# Run the cross-built programs (try_run, ctest, gtest_discover_tests) through Wine.
# Debian's wine64 lives in /usr/lib/wine, not on PATH.
find_program(LOVIDAR_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(LOVIDAR_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${LOVIDAR_WINE64}")
endif()
