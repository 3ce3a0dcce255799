// Getting a started runtime host from the layer, the way the plug-in does.
#pragma once

#include <gtest/gtest.h>
#include <metahost.h>

#include <clr_layer.h>

// Each interface is obtained from the one before it. There is no destructor, so whoever calls
// Obtain must also call ReleaseAll.
struct HostingObjects {
  ICLRMetaHost* metaHost = nullptr;
  ICLRRuntimeInfo* runtimeInfo = nullptr;
  ICLRRuntimeHost* runtimeHost = nullptr;

  // Creates all three; Start only when `start`.
  void Obtain(bool start) {
    // A failed ASSERT leaves only Obtain; the caller goes on, with the later pointers still null.
    ASSERT_EQ(S_OK, CLRCreateInstance(CLSID_CLRMetaHost, IID_ICLRMetaHost,
                                      reinterpret_cast<LPVOID*>(&metaHost)));
    ASSERT_EQ(S_OK, metaHost->GetRuntime(u"v4.0.30319", IID_ICLRRuntimeInfo,
                                         reinterpret_cast<LPVOID*>(&runtimeInfo)));
    ASSERT_EQ(S_OK, runtimeInfo->GetInterface(CLSID_CLRRuntimeHost, IID_ICLRRuntimeHost,
                                              reinterpret_cast<LPVOID*>(&runtimeHost)));
    if (start) {
      ASSERT_EQ(S_OK, runtimeHost->Start());
    }
  }
  void ReleaseAll() {
    // Null checks cover a partly failed Obtain, and clearing the pointers makes a second call
    // harmless.
    if (runtimeHost) runtimeHost->Release();
    if (runtimeInfo) runtimeInfo->Release();
    if (metaHost) metaHost->Release();
    runtimeHost = nullptr;
    runtimeInfo = nullptr;
    metaHost = nullptr;
  }
};
