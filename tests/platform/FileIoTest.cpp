#include "platform/FileIo.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(FileIo, WriteThenReadGivesTheSameBytesAndLeavesNoTemporary) {
  const fs::path dir = fs::temp_directory_path() / "lorindel_fileio_test";
  fs::create_directories(dir);
  const std::string path = (dir / "a.bin").string();
  const std::vector<uint8_t> bytes = {0, 1, 2, 255, 13, 10};
  ASSERT_TRUE(platform::WriteFileAtomically(path, bytes));
  std::vector<uint8_t> back;
  ASSERT_TRUE(platform::ReadFileBytes(path, back));
  EXPECT_EQ(back, bytes);
  EXPECT_FALSE(fs::exists(path + ".part"));
  EXPECT_FALSE(platform::ReadFileBytes(path, back, 3));  // over the limit
  EXPECT_TRUE(back.empty());
  fs::remove_all(dir);
}

TEST(FileIo, MissingFilesAndFoldersAreRefused) {
  std::vector<uint8_t> back{1};
  EXPECT_FALSE(platform::ReadFileBytes("/nonexistent/lorindel/file", back));
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(platform::ReadFileBytes(fs::temp_directory_path().string(), back));
  EXPECT_FALSE(platform::WriteFileAtomically("/nonexistent/lorindel/file", {1, 2}));
}
