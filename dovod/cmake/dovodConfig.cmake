# find_package(dovod) gives the imported target dovod::dovod: the static library, its public headers
# and what it links with.
include(CMakeFindDependencyMacro)
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_dependency(Threads)
if(NOT WIN32)
  # The hidraw bus enumerates through libudev; a static library leaves that link to its user.
  find_dependency(PkgConfig)
  pkg_check_modules(LIBUDEV REQUIRED QUIET IMPORTED_TARGET libudev)
endif()
include("${CMAKE_CURRENT_LIST_DIR}/dovodTargets.cmake")
