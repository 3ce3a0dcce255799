#include <gtest/gtest.h>

#include "host_options.h"

namespace {

using scene_host::HostOptions;
using scene_host::ParseHostOptions;

TEST(HostOptions, DefaultsAndEveryOption) {
  HostOptions options;
  std::string error;
  ASSERT_TRUE(ParseHostOptions({}, &options, &error));
  EXPECT_EQ(options.scene, "");
  EXPECT_EQ(options.frames, 300);
  EXPECT_EQ(options.fps, 30.0);
  EXPECT_EQ(options.outDir, "out");
  EXPECT_EQ(options.configure, "");

  ASSERT_TRUE(ParseHostOptions({"--scene", "s.json", "--frames", "0", "--fps", "120.5", "--out",
                                "o", "--configure", "plain", "--form", "f.json"},
                               &options, &error))
      << error;
  EXPECT_EQ(options.scene, "s.json");
  EXPECT_EQ(options.frames, 0);
  EXPECT_EQ(options.fps, 120.5);
  EXPECT_EQ(options.outDir, "o");
  EXPECT_EQ(options.configure, "plain");
  EXPECT_EQ(options.form, "f.json");
}

TEST(HostOptions, BadCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--frames"}, "needs a value"},
      {{"--frames", "-1"}, "--frames"},
      {{"--frames", "10x"}, "--frames"},
      {{"--frames", "99999999999"}, "--frames"},
      {{"--fps", "0"}, "--fps"},
      {{"--fps", "nan"}, "--fps"},
      {{"--fps", "inf"}, "--fps"},
      {{"--fps", "5000"}, "--fps"},
      {{"--scene", ""}, "non-empty"},
      {{"--form", "f.json"}, "goes with --configure"},
      {{"--bogus"}, "unknown argument"},
      {{"scene.json"}, "unknown argument"},
  };
  for (const Case& c : cases) {
    HostOptions options;
    options.frames = 12345;  // sentinel: untouched on failure
    std::string error;
    EXPECT_FALSE(ParseHostOptions(c.args, &options, &error)) << c.args[0];
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(options.frames, 12345);
  }
}

TEST(HostOptions, PathsAreMadeAbsoluteAgainstTheStart) {
  EXPECT_EQ(scene_host::AbsolutePath("out", "/home/u"), "/home/u/out");
  EXPECT_EQ(scene_host::AbsolutePath("a/b.json", "/home/u/"), "/home/u/a/b.json");
  EXPECT_EQ(scene_host::AbsolutePath("/abs/x", "/home/u"), "/abs/x");
}

}  // namespace
