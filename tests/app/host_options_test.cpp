/*
 * Checks command-line parsing, the frame-time summary and path joining as plain function calls,
 * without starting the host. The parsing tests pass an argument list and then look at the filled
 * options or at the error text; the summary test compares results with figures worked out by hand.
 * No state is shared between the tests.
 */
#include <gtest/gtest.h>

#include "frame_times.h"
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
  EXPECT_EQ(options.pngEvery, 1);

  // The form file is accepted here because --configure comes with it; alone it is refused in the
  // next test. Zero frames is a valid count and the rate may have a fraction.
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

// Numbers must be whole tokens in range: "10x" fails on its tail, and 99999999999 does not fit a
// 32-bit int.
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
      {{"--png-every"}, "needs a value"},
      {{"--png-every", "-1"}, "--png-every"},
      {{"--png-every", "0.5"}, "--png-every"},
      {{"--png-every", ""}, "--png-every"},
      {{"--form", "f.json"}, "goes with --configure"},
      {{"--bogus"}, "unknown argument"},
      {{"scene.json"}, "unknown argument"},
  };
  for (const Case& c : cases) {
    HostOptions options;
    options.frames = 12345;  // sentinel: untouched on failure
    std::string error;
    EXPECT_FALSE(ParseHostOptions(c.args, &options, &error)) << c.args[0];
    // The message need only contain the fragment, so the wording around it may change.
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(options.frames, 12345);
  }
}

// Zero is a valid value. The --frames that follows shows that the option took exactly one
// argument.
TEST(HostOptions, PngEveryTakesWholeSeconds) {
  struct Case {
    const char* value;
    int pngEvery;
  } cases[] = {{"0", 0}, {"1", 1}, {"5", 5}, {"3600", 3600}};
  for (const Case& c : cases) {
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseHostOptions({"--png-every", c.value, "--frames", "450"}, &options, &error))
        << c.value << ": " << error;
    EXPECT_EQ(options.pngEvery, c.pngEvery) << c.value;
    EXPECT_EQ(options.frames, 450);
  }
}

// Nearest rank takes the value at position ceil(p * n) of the sorted times. For 450 frames the p99
// is position 446: 444 fast frames come first, the five of 0.040 fill 445 to 449, and 0.5 is last.
// An empty list gives zeros, and the three-value case shows that the input need not be sorted.
TEST(FrameTimes, MedianP99AndWorstByNearestRank) {
  std::vector<double> hundred, spiked(450, 0.010);
  for (int i = 1; i <= 100; ++i) hundred.push_back(i * 0.001);
  // Five slow frames of 450 are more than 1%: they are the p99; the one
  // slowest is the worst alone.
  for (int i = 0; i < 5; ++i) spiked[i * 50] = 0.040;
  spiked[7] = 0.5;
  struct Case {
    std::vector<double> seconds;
    double median, p99, worst;
  } cases[] = {
      {{}, 0, 0, 0},
      {{0.020}, 0.020, 0.020, 0.020},
      {{0.003, 0.001, 0.002}, 0.002, 0.003, 0.003},
      {hundred, 0.050, 0.099, 0.100},
      {spiked, 0.010, 0.040, 0.5},
  };
  for (const Case& c : cases) {
    scene_host::FrameTimeSummary s = scene_host::SummarizeFrameTimes(c.seconds);
    EXPECT_EQ(s.frames, c.seconds.size());
    EXPECT_DOUBLE_EQ(s.median, c.median) << c.seconds.size();
    EXPECT_DOUBLE_EQ(s.p99, c.p99) << c.seconds.size();
    EXPECT_DOUBLE_EQ(s.worst, c.worst) << c.seconds.size();
  }
  EXPECT_EQ(scene_host::DescribeFrameTimes(scene_host::SummarizeFrameTimes(hundred)),
            "frame times over 100 frames: median 50.00 ms, p99 99.00 ms, worst 100.00 ms");
}

// A slash at the end of the start folder is not doubled, and an absolute path comes back
// unchanged.
TEST(HostOptions, PathsAreMadeAbsoluteAgainstTheStart) {
  EXPECT_EQ(scene_host::AbsolutePath("out", "/home/u"), "/home/u/out");
  EXPECT_EQ(scene_host::AbsolutePath("a/b.json", "/home/u/"), "/home/u/a/b.json");
  EXPECT_EQ(scene_host::AbsolutePath("/abs/x", "/home/u"), "/abs/x");
}

}  // namespace
