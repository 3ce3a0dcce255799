// The loader glue gives process attach after the module's static
// initialisers, with the module's base address as its instance handle.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <clr_layer.h>

#include "attach_probe.h"

namespace {

TEST(LoaderGlue, AttachFollowsStaticInitialisationAndStoresTheBase) {
  void* module = dlopen(ATTACH_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, module) << dlerror();
  auto observe = reinterpret_cast<AttachObservationProc>(dlsym(module, "AttachProbe_Observation"));
  ASSERT_NE(nullptr, observe);
  const AttachObservation& seen = *observe();

  EXPECT_EQ(1, seen.attachCalls);
  EXPECT_TRUE(seen.metaHostCreated);
  EXPECT_TRUE(seen.textsBuilt);
  EXPECT_TRUE(seen.instanceUnsetBefore);
  EXPECT_EQ(TRUE, seen.attachResult);

  Dl_info info{};
  ASSERT_NE(0, dladdr(reinterpret_cast<void*>(observe), &info));
  EXPECT_EQ(info.dli_fbase, static_cast<void*>(seen.attachInstance));
  EXPECT_EQ(seen.attachInstance, seen.storedInstance);
  EXPECT_EQ(0, seen.detachCalls);
}

TEST(LoaderGlue, AttachSucceedsWhenTheMetaHostCouldNotBeMade) {
  ClrLayer_FailMetaHostCreation(TRUE);
  void* module = dlopen(ATTACH_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, module) << dlerror();
  auto observe = reinterpret_cast<AttachObservationProc>(dlsym(module, "AttachProbe_Observation"));
  ASSERT_NE(nullptr, observe);
  EXPECT_EQ(1, observe()->attachCalls);
  EXPECT_FALSE(observe()->metaHostCreated);
  EXPECT_EQ(TRUE, observe()->attachResult);
  EXPECT_NE(nullptr, observe()->storedInstance);
}

}  // namespace
