// The frame times a run saw, summed up at its end: the median, the 99th
// percentile and the worst, each by nearest rank (the value below which
// that share of the frames lies, taken from the frames themselves).
#pragma once

#include <string>
#include <vector>

namespace scene_host {

struct FrameTimeSummary {
  size_t frames = 0;
  double median = 0.0, p99 = 0.0, worst = 0.0;  // seconds
};

// Nearest rank: the ceil(percent * n / 100)-th smallest of `seconds`, at least the
// first. All zero for no frames.
FrameTimeSummary SummarizeFrameTimes(std::vector<double> seconds);

// "frame times over N frames: median X ms, p99 Y ms, worst Z ms".
std::string DescribeFrameTimes(const FrameTimeSummary& summary);

}  // namespace scene_host
