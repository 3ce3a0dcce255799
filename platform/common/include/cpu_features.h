// What the processor offers beyond the build's x86-64 baseline, asked once,
// for the layers' hand-vectorised loops.
//
// Header-only, like the other helpers here: each layer keeps its own answer.
#pragma once

namespace cpu_features {

inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace cpu_features
