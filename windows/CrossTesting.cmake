# Testing the cross build: GoogleTest compiled from Debian's sources (package googletest) with the
# target's compiler, its targets named as find_package(GTest) would name them; programs run under Wine.
set(TORVANE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
if(NOT EXISTS ${TORVANE_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${TORVANE_GOOGLETEST_SOURCE}: run scripts/install-deps windows")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TORVANE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# Test programs are discovered when ctest runs, under Wine, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Paths of the build handed to a test program as text: under Wine the Linux file system is drive Z:,
# and a program started in another folder (on drive C:) needs the drive spelled out.
set(TORVANE_TEST_PATH_PREFIX "Z:")
