// The meta-host, runtime info and runtime host as COM objects: identifiers,
// versions, reference counts, and the controls that make them fail.
#include <gtest/gtest.h>

#include "clr_test_util.h"

namespace {

const IID kIID_IUnknown = {0x00000000, 0x0000, 0x0000,
                           {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kOtherIid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

void* const kSentinel = reinterpret_cast<void*>(0x5EAF00D);

TEST(ClrCreateInstance, AnswersOnlyForTheMetaHost) {
  struct Case {
    const char* name;
    const CLSID* clsid;
    const IID* iid;
    bool succeeds;
  } cases[] = {
      {"meta-host", &CLSID_CLRMetaHost, &IID_ICLRMetaHost, true},
      {"meta-host as IUnknown", &CLSID_CLRMetaHost, &kIID_IUnknown, true},
      {"other interface", &CLSID_CLRMetaHost, &IID_ICLRRuntimeInfo, false},
      {"other class", &CLSID_CLRRuntimeHost, &IID_ICLRMetaHost, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* object = kSentinel;
    const HRESULT status = CLRCreateInstance(*c.clsid, *c.iid, &object);
    if (c.succeeds) {
      EXPECT_EQ(S_OK, status);
      ASSERT_NE(nullptr, object);
      ASSERT_NE(kSentinel, object);
      static_cast<IUnknown*>(object)->Release();
    } else {
      EXPECT_TRUE(FAILED(status));
      EXPECT_EQ(nullptr, object);
    }
  }
  EXPECT_EQ(E_POINTER, CLRCreateInstance(CLSID_CLRMetaHost, IID_ICLRMetaHost, nullptr));
  EXPECT_EQ(0, ClrLayer_LiveObjectCount());
}

TEST(ClrCreateInstance, FailsWhileTheControlIsSet) {
  ClrLayer_FailMetaHostCreation(TRUE);
  void* object = kSentinel;
  EXPECT_TRUE(FAILED(CLRCreateInstance(CLSID_CLRMetaHost, IID_ICLRMetaHost, &object)));
  EXPECT_EQ(nullptr, object);
  EXPECT_EQ(0, ClrLayer_MetaHostsCreated());
  ClrLayer_Reset();
  ASSERT_EQ(S_OK, CLRCreateInstance(CLSID_CLRMetaHost, IID_ICLRMetaHost, &object));
  static_cast<ICLRMetaHost*>(object)->Release();
}

TEST(MetaHost, GetRuntimeKnowsOnlyTheInstalledVersion) {
  HostingObjects objects;
  ASSERT_EQ(S_OK, CLRCreateInstance(CLSID_CLRMetaHost, IID_ICLRMetaHost,
                                    reinterpret_cast<LPVOID*>(&objects.metaHost)));
  struct Case {
    const char16_t* version;
    const IID* iid;
    HRESULT status;
  } cases[] = {
      {u"v4.0.30319", &IID_ICLRRuntimeInfo, S_OK},
      {u"v2.0.50727", &IID_ICLRRuntimeInfo, CLR_E_SHIM_RUNTIME},
      {u"v4.0.3031", &IID_ICLRRuntimeInfo, CLR_E_SHIM_RUNTIME},
      {u"v4.0.303190", &IID_ICLRRuntimeInfo, CLR_E_SHIM_RUNTIME},
      {u"", &IID_ICLRRuntimeInfo, CLR_E_SHIM_RUNTIME},
      {u"v4.0.30319", &kOtherIid, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.version)));
    void* runtime = kSentinel;
    EXPECT_EQ(c.status, objects.metaHost->GetRuntime(c.version, *c.iid, &runtime));
    if (c.status == S_OK) {
      ASSERT_NE(nullptr, runtime);
      static_cast<ICLRRuntimeInfo*>(runtime)->Release();
    } else {
      EXPECT_EQ(nullptr, runtime);
    }
  }
  void* runtime = kSentinel;
  EXPECT_EQ(E_POINTER, objects.metaHost->GetRuntime(nullptr, IID_ICLRRuntimeInfo, &runtime));

  ClrLayer_SetRuntimeUnavailable(TRUE);
  EXPECT_EQ(CLR_E_SHIM_RUNTIME,
            objects.metaHost->GetRuntime(u"v4.0.30319", IID_ICLRRuntimeInfo, &runtime));
  EXPECT_EQ(nullptr, runtime);
  objects.ReleaseAll();
  EXPECT_EQ(0, ClrLayer_LiveObjectCount());
}

TEST(RuntimeInfo, GivesOneRuntimeHostUnlessMadeUnavailable) {
  HostingObjects objects;
  objects.Obtain(false);
  ICLRRuntimeHost* again = nullptr;
  ASSERT_EQ(S_OK, objects.runtimeInfo->GetInterface(CLSID_CLRRuntimeHost, IID_ICLRRuntimeHost,
                                                    reinterpret_cast<LPVOID*>(&again)));
  EXPECT_EQ(objects.runtimeHost, again);
  again->Release();

  void* object = kSentinel;
  EXPECT_TRUE(FAILED(objects.runtimeInfo->GetInterface(CLSID_CLRMetaHost, IID_ICLRRuntimeHost,
                                                       &object)));
  EXPECT_EQ(nullptr, object);
  object = kSentinel;
  EXPECT_EQ(E_NOINTERFACE,
            objects.runtimeInfo->GetInterface(CLSID_CLRRuntimeHost, kOtherIid, &object));
  EXPECT_EQ(nullptr, object);

  ClrLayer_SetRuntimeHostUnavailable(TRUE);
  object = kSentinel;
  EXPECT_TRUE(FAILED(objects.runtimeInfo->GetInterface(CLSID_CLRRuntimeHost,
                                                       IID_ICLRRuntimeHost, &object)));
  EXPECT_EQ(nullptr, object);
  objects.ReleaseAll();
}

TEST(HostingObjects, ReferenceCountsDecideLifetime) {
  HostingObjects objects;
  objects.Obtain(false);
  EXPECT_EQ(3, ClrLayer_LiveObjectCount());

  // QueryInterface for IUnknown gives the same object with one more reference.
  void* unknown = nullptr;
  ASSERT_EQ(S_OK, objects.runtimeHost->QueryInterface(kIID_IUnknown, &unknown));
  EXPECT_EQ(static_cast<IUnknown*>(objects.runtimeHost), unknown);
  void* none = kSentinel;
  EXPECT_EQ(E_NOINTERFACE, objects.runtimeHost->QueryInterface(kOtherIid, &none));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(E_POINTER, objects.runtimeHost->QueryInterface(kIID_IUnknown, nullptr));

  // Released in the plug-in's order (info, host, meta-host), with an extra
  // reference on the host still held: the host outlives the others.
  objects.runtimeInfo->Release();
  objects.runtimeHost->Release();
  objects.metaHost->Release();
  EXPECT_EQ(1, ClrLayer_LiveObjectCount());
  EXPECT_EQ(0u, static_cast<IUnknown*>(unknown)->Release());
  EXPECT_EQ(0, ClrLayer_LiveObjectCount());
}

TEST(HostingObjects, UnimplementedSlotsSayNotImplemented) {
  HostingObjects objects;
  objects.Obtain(false);
  DWORD length = 0;
  BOOL flag = FALSE;
  DWORD id = 0;
  EXPECT_EQ(E_NOTIMPL, objects.metaHost->GetVersionFromFile(u"x", nullptr, &length));
  EXPECT_EQ(E_NOTIMPL, objects.metaHost->ExitProcess(0));
  EXPECT_EQ(E_NOTIMPL, objects.runtimeInfo->GetVersionString(nullptr, &length));
  EXPECT_EQ(E_NOTIMPL, objects.runtimeInfo->IsLoadable(&flag));
  EXPECT_EQ(E_NOTIMPL, objects.runtimeHost->GetCurrentAppDomainId(&id));
  EXPECT_EQ(E_NOTIMPL, objects.runtimeHost->UnloadAppDomain(1, TRUE));
  objects.ReleaseAll();
}

TEST(RuntimeHost, StartAndStopFollowTheRuntimesLife) {
  HostingObjects objects;
  objects.Obtain(false);
  ICLRRuntimeHost* host = objects.runtimeHost;
  EXPECT_EQ(S_FALSE, host->Stop());  // never started
  EXPECT_EQ(S_OK, host->Start());
  EXPECT_EQ(S_FALSE, host->Start());  // already running
  EXPECT_EQ(S_OK, host->Stop());
  EXPECT_TRUE(FAILED(host->Start()));  // a stopped runtime stays stopped
  EXPECT_EQ(3, ClrLayer_StartCalls());
  EXPECT_EQ(2, ClrLayer_StopCalls());
  objects.ReleaseAll();
}

TEST(RuntimeHost, FailedStartLeavesTheRuntimeUnstarted) {
  HostingObjects objects;
  objects.Obtain(false);
  ClrLayer_FailStart(TRUE);
  EXPECT_TRUE(FAILED(objects.runtimeHost->Start()));
  DWORD result = 0xDEADBEEF;
  EXPECT_EQ(HOST_E_CLRNOTAVAILABLE,
            objects.runtimeHost->ExecuteInDefaultAppDomain(u"x.dll", u"A.B", u"C", u"", &result));
  EXPECT_EQ(0xDEADBEEFu, result);
  ClrLayer_FailStart(FALSE);
  EXPECT_EQ(S_OK, objects.runtimeHost->Start());
  objects.ReleaseAll();
}

}  // namespace
