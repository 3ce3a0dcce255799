// GetModuleHandleExW: the module that holds an address, and the flags it
// refuses.
#include <windows.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Never called. Its address is a sample of code inside the executable.
void FunctionOfTheExecutable() {}

// Looks a module up by address. `module` starts as a non-null value that is no handle, so the
// check that success and a non-null handle go together also proves that a failed call overwrites
// it with null.
HMODULE FromAddress(DWORD flags, const void* address) {
  HMODULE module = reinterpret_cast<HMODULE>(1);
  const BOOL found = GetModuleHandleExW(flags | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                        static_cast<LPCWSTR>(address), &module);
  EXPECT_EQ(found != FALSE, module != nullptr);
  return module;
}

const void* CodeAddress(void (*function)()) { return reinterpret_cast<const void*>(function); }

TEST(ModuleReferences, AnAddressNamesTheModuleThatHoldsIt) {
  const DWORD keep = GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  // The executable has the handle GetModuleHandleW gives it, pinned or not.
  EXPECT_EQ(FromAddress(keep, CodeAddress(FunctionOfTheExecutable)), GetModuleHandleW(nullptr));
  EXPECT_EQ(FromAddress(GET_MODULE_HANDLE_EX_FLAG_PIN, CodeAddress(FunctionOfTheExecutable)),
            GetModuleHandleW(nullptr));
  HMODULE executable = nullptr;
  // Without the address flag a null name means the executable itself.
  EXPECT_TRUE(GetModuleHandleExW(keep, nullptr, &executable));
  EXPECT_EQ(executable, GetModuleHandleW(nullptr));

  // A shared object's handle is its base address, as its DllMain is told.
  Dl_info info{};
  // The function under test is part of the layer, so its own address leads to the layer's module.
  // dladdr gives the base address to compare with, independently of the layer.
  const void* layerCode = reinterpret_cast<const void*>(&GetModuleHandleExW);
  ASSERT_NE(dladdr(layerCode, &info), 0);
  EXPECT_EQ(static_cast<void*>(FromAddress(keep, layerCode)), info.dli_fbase);
  EXPECT_EQ(static_cast<void*>(FromAddress(GET_MODULE_HANDLE_EX_FLAG_PIN, layerCode)),
            info.dli_fbase);
}

TEST(ModuleReferences, RefusedRequests) {
  // An address on the heap lies in no loaded module.
  const auto heap = std::make_unique<int>(0);
  // `name` is untyped because it holds either a module name or a bare address, depending on the
  // flags.
  struct {
    DWORD flags;
    const void* name;
    DWORD error;
  } cases[] = {
      {GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, nullptr,
       ERROR_INVALID_PARAMETER},
      {0x100 | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, nullptr, ERROR_INVALID_PARAMETER},
      // A counted reference would need FreeLibrary.
      {0, nullptr, ERROR_NOT_SUPPORTED},
      {GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, u"user32.dll", ERROR_MOD_NOT_FOUND},
      {GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
       heap.get(), ERROR_MOD_NOT_FOUND},
  };
  for (const auto& c : cases) {
    HMODULE module = reinterpret_cast<HMODULE>(1);
    // Reset on each pass, so an error left by the previous case cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(GetModuleHandleExW(c.flags, static_cast<LPCWSTR>(c.name), &module)) << c.flags;
    EXPECT_EQ(module, nullptr) << c.flags;
    EXPECT_EQ(GetLastError(), c.error) << c.flags;
  }
  SetLastError(0);
  // Tested apart from the table, whose loop always passes a place for the handle.
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
