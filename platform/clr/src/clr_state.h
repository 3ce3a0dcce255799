// The layer's process-wide controls and counters.
#pragma once

#include <atomic>

#include <clr_layer.h>

namespace clrlayer {

struct LayerState {
  std::atomic<bool> failMetaHostCreation{false};
  std::atomic<bool> runtimeUnavailable{false};
  std::atomic<bool> runtimeHostUnavailable{false};
  std::atomic<bool> failStart{false};
  std::atomic<int> faultPoint{ClrFaultNone};

  std::atomic<int> liveObjects{0};
  std::atomic<int> metaHostsCreated{0};
  std::atomic<int> startCalls{0};
  std::atomic<int> stopCalls{0};
  std::atomic<int> executeCalls{0};
  std::atomic<int> loadedModules{0};
};

LayerState& State();

// Throws the simulated fault when `point` is the one set.
void RaiseFaultAt(ClrFaultPoint point);

}  // namespace clrlayer
