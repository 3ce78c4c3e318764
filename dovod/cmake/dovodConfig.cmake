# find_package(dovod) gives the imported target dovod::dovod: the static library, its public headers
# and what it links with.
include(CMakeFindDependencyMacro)
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_dependency(Threads)
if(NOT WIN32)
  # The hidraw bus enumerates through libudev and the GATT bus speaks D-Bus through libsystemd; a
  # static library leaves those links to its user.
  find_dependency(PkgConfig)
  pkg_check_modules(LIBUDEV REQUIRED QUIET IMPORTED_TARGET libudev)
  pkg_check_modules(LIBSYSTEMD REQUIRED QUIET IMPORTED_TARGET libsystemd)
endif()
include("${CMAKE_CURRENT_LIST_DIR}/dovodTargets.cmake")
