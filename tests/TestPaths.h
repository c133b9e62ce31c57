// The paths a test or benchmark is built to find: the source folder, its
// own build folder, the program. The build writes their values into a file
// of the target's own (lorindel_target_paths in tests/CMakeLists.txt), so
// that the test's objects do not depend on where the clone lies and a
// compiler cache serves them to another clone.
#pragma once

extern const char LORINDEL_SOURCE_DIR_PATH[];
extern const char LORINDEL_TEST_DATA_DIR_PATH[];
extern const char LORINDEL_EXECUTABLE_PATH[];
