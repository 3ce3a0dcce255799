// GetFileAttributesA on relative "\" paths in the ANSI code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

class FileAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/win32-attributes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(chdir(root_.c_str()), 0);
    ASSERT_EQ(mkdir("plugins", 0755), 0);
    ASSERT_EQ(mkdir("plugins/MiravoQuendo", 0755), 0);
    Touch("plugins/MiravoQuendo/Quendo.dll");
    Touch("\xE5\xBC\xB9\xE5\xB9\x95.txt");  // 弹幕.txt, as this system names files
  }
  void TearDown() override {
    ASSERT_EQ(chdir("/"), 0);
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  static void Touch(const char* path) {
    FILE* file = fopen(path, "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
  }
  std::string root_;
};

TEST_F(FileAttributes, AnswersAsThePlatform) {
  struct {
    const char* path;
    DWORD attributes;
    DWORD error;
  } cases[] = {
      {".\\plugins\\MiravoQuendo\\Quendo.dll", FILE_ATTRIBUTE_NORMAL, 0},
      {"plugins\\MiravoQuendo\\Quendo.dll", FILE_ATTRIBUTE_NORMAL, 0},
      {"./plugins\\MiravoQuendo/Quendo.dll", FILE_ATTRIBUTE_NORMAL, 0},
      {".\\plugins\\MiravoQuendo", FILE_ATTRIBUTE_DIRECTORY, 0},
      {".\\plugins\\MiravoQuendo\\", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"\xB5\xAF\xC4\xBB.txt", FILE_ATTRIBUTE_NORMAL, 0},  // 弹幕.txt in code page 936
      {".\\plugins\\MiravoQuendo\\Missing.dll", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"Missing.dll", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {".\\plugins\\Nowhere\\Quendo.dll", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {".\\plugins\\MiravoQuendo\\Quendo.dll\\x", INVALID_FILE_ATTRIBUTES,
       ERROR_PATH_NOT_FOUND},
      {"", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"\xFF\xFF.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesA(c.path), c.attributes) << c.path;
    if (c.attributes == INVALID_FILE_ATTRIBUTES) {
      EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
  }
}

TEST_F(FileAttributes, WidePathsAsThePlatform) {
  const std::u16string root(root_.begin(), root_.end());  // mkdtemp's name is ASCII
  const char16_t lone[] = {u'a', 0xD800, u'.', u't', u'x', u't', 0};
  struct {
    std::u16string path;
    DWORD attributes;
    DWORD error;
  } cases[] = {
      {root + u"\\plugins\\MiravoQuendo\\Quendo.dll", FILE_ATTRIBUTE_NORMAL, 0},
      {root + u"/plugins\\MiravoQuendo", FILE_ATTRIBUTE_DIRECTORY, 0},
      {u".\\plugins\\MiravoQuendo\\Quendo.dll", FILE_ATTRIBUTE_NORMAL, 0},
      {root + u"\\弹幕.txt", FILE_ATTRIBUTE_NORMAL, 0},
      {root + u"\\plugins\\Missing.dll", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {root + u"\\nowhere\\Quendo.dll", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {u"", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {lone, INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    const std::string shown(c.path.begin(), c.path.end());
    EXPECT_EQ(GetFileAttributesW(c.path.c_str()), c.attributes) << shown;
    if (c.attributes == INVALID_FILE_ATTRIBUTES) {
      EXPECT_EQ(GetLastError(), c.error) << shown;
    }
  }
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesW(nullptr), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
