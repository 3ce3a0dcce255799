#include "frame_times.h"

#include <algorithm>
#include <cstdio>

namespace scene_host {

namespace {

// In whole numbers, so that 99% of 300 frames is rank 297 exactly.
double NearestRank(const std::vector<double>& sorted, size_t percent) {
  size_t rank = (sorted.size() * percent + 99) / 100;
  return sorted[std::max<size_t>(rank, 1) - 1];
}

}  // namespace

FrameTimeSummary SummarizeFrameTimes(std::vector<double> seconds) {
  FrameTimeSummary summary;
  summary.frames = seconds.size();
  if (seconds.empty()) return summary;
  std::sort(seconds.begin(), seconds.end());
  summary.median = NearestRank(seconds, 50);
  summary.p99 = NearestRank(seconds, 99);
  summary.worst = seconds.back();
  return summary;
}

std::string DescribeFrameTimes(const FrameTimeSummary& summary) {
  char line[160];
  std::snprintf(line, sizeof line,
                "frame times over %zu frames: median %.2f ms, p99 %.2f ms, worst %.2f ms",
                summary.frames, summary.median * 1e3, summary.p99 * 1e3, summary.worst * 1e3);
  return line;
}

}  // namespace scene_host
