// The real module as the host meets it: dlopen'ed from run/plugins, its
// four undecorated exports, the instance handle its loader notification
// stored, and a meta-host that could not be made while it was mapped.
#include <dlfcn.h>
#include <elf.h>

#include <gdiplus.h>
#include <win32_layer.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <stdlib.h>
#include <unistd.h>
#include <mutex>
#include <string>
#include <thread>

#include "shell_fixture.h"

namespace {

using testing::ElementsAre;

typedef bool (*LoadPluginProc)();
typedef void (*UnloadPluginProc)();
typedef CTSTR (*NameProc)();

// The names the module file defines in its dynamic symbol table, as
// `nm -D --defined-only` lists them.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (image.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  std::copy_n(image.data(), sizeof header, reinterpret_cast<char*>(&header));
  const size_t sectionsEnd = header.e_shoff + size_t{header.e_shnum} * sizeof(Elf64_Shdr);
  if (header.e_shentsize != sizeof(Elf64_Shdr) || sectionsEnd > image.size()) return names;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::copy_n(image.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr),
              reinterpret_cast<char*>(sections.data()));
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strings = sections[section.sh_link];
    if (section.sh_offset + section.sh_size > image.size() ||
        strings.sh_offset + strings.sh_size > image.size())
      return names;
    for (size_t offset = 0; offset + sizeof(Elf64_Sym) <= section.sh_size;
         offset += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::copy_n(image.data() + section.sh_offset + offset, sizeof symbol,
                  reinterpret_cast<char*>(&symbol));
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0 || symbol.st_name >= strings.sh_size)
        continue;
      names.insert(std::string(image.data() + strings.sh_offset + symbol.st_name));
    }
  }
  return names;
}

class ModuleTest : public ShellTest {
 protected:
  // The built module, or the copy in `tree` (which then finds that tree's
  // engine beside itself).
  void Open(const test_support::TempInstallTree* tree = nullptr) {
    const std::string path = tree ? tree->PluginModule() : test_support::PluginModulePath();
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module_) << dlerror();
    load_ = reinterpret_cast<LoadPluginProc>(dlsym(module_, "LoadPlugin"));
    unload_ = reinterpret_cast<UnloadPluginProc>(dlsym(module_, "UnloadPlugin"));
    name_ = reinterpret_cast<NameProc>(dlsym(module_, "GetPluginName"));
    description_ = reinterpret_cast<NameProc>(dlsym(module_, "GetPluginDescription"));
    ASSERT_NE(nullptr, load_);
    ASSERT_NE(nullptr, unload_);
    ASSERT_NE(nullptr, name_);
    ASSERT_NE(nullptr, description_);
  }

  void* module_ = nullptr;
  LoadPluginProc load_ = nullptr;
  UnloadPluginProc unload_ = nullptr;
  NameProc name_ = nullptr;
  NameProc description_ = nullptr;
};

TEST_F(ModuleTest, ExportsTheFourEntriesAndNothingOfItsInsides) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // One routine under two names.
  EXPECT_EQ(reinterpret_cast<void*>(name_), reinterpret_cast<void*>(description_));
  EXPECT_EQ(std::u16string(u"Miravo随机弹幕显示插件"), std::u16string(name_()));
  EXPECT_EQ((std::set<std::string>{"GetPluginDescription", "GetPluginName", "LoadPlugin",
                                    "UnloadPlugin"}),
            DefinedDynamicSymbols(test_support::PluginModulePath()));
  EXPECT_EQ(nullptr, dlsym(module_, "DllMain"));
}

TEST_F(ModuleTest, LoadUsesTheInstanceTheLoaderGaveAndUnloadSendsQuit) {
  test_support::TempInstallTree tree;
  ASSERT_NO_FATAL_FAILURE(Open(&tree));
  const CTSTR name = name_();

  ASSERT_TRUE(load_());
  Dl_info info{};
  ASSERT_NE(0, dladdr(reinterpret_cast<void*>(load_), &info));
  const obs_host::Record record = obs_host::Recorded();
  EXPECT_EQ(1, record.initColorControlCalls);
  EXPECT_EQ(info.dli_fbase, static_cast<void*>(record.initColorControlInstance));
  EXPECT_EQ(1u, obs_host::RegisteredClasses().size());
  EXPECT_EQ(name, name_());
  EXPECT_EQ(name, description_());

  unload_();
  EXPECT_THAT(engine_probe::CommandsUtf8(), ElementsAre("quit"));
  EXPECT_EQ(0, ClrLayer_LiveObjectCount());
  EXPECT_EQ(name, description_());
}

TEST_F(ModuleTest, MetaHostFailureWhileMappingGives128NotA127) {
  test_support::TempInstallTree tree;
  ClrLayer_FailMetaHostCreation(TRUE);
  ASSERT_NO_FATAL_FAILURE(Open(&tree));
  ClrLayer_FailMetaHostCreation(FALSE);

  EXPECT_FALSE(load_());
  EXPECT_THAT(MessageTexts(), ElementsAre(Expected128()));
  EXPECT_TRUE(obs_host::RegisteredClasses().empty());
  unload_();
  EXPECT_TRUE(engine_probe::Commands().empty());
  EXPECT_EQ(0, ClrLayer_StopCalls());
}

// The module looks for its engine beside itself, in the folder above its
// own folder, and not in the current directory: a host that runs elsewhere
// (OBS Studio for Windows runs in bin\64bit) still finds it, also in a
// folder whose name the ANSI code page cannot spell.
TEST_F(ModuleTest, FindsTheEngineBesideItselfNotInTheCurrentDirectory) {
  char pattern[] = "/tmp/miravo-\xE5\xBC\xB9\xE5\xB9\x95-\xF0\x9F\x98\x80-XXXXXX";  // 弹幕, 😀
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const char* previous = getenv("TMPDIR");
  const std::string kept = previous ? previous : "";
  setenv("TMPDIR", pattern, 1);
  auto beside = std::make_unique<test_support::TempInstallTree>();
  if (previous) setenv("TMPDIR", kept.c_str(), 1); else unsetenv("TMPDIR");
  test_support::TempInstallTree current(test_support::Engine::None);

  ASSERT_NO_FATAL_FAILURE(Open(beside.get()));
  ASSERT_TRUE(load_());
  EXPECT_TRUE(MessageTexts().empty()) << "message 126 though the engine is beside the module";
  unload_();
  EXPECT_THAT(engine_probe::CommandsUtf8(), ElementsAre("quit"));
  beside.reset();
  rmdir(pattern);
}

TEST_F(ModuleTest, AnEngineOnlyTheCurrentDirectoryHasIsNotFound) {
  test_support::TempInstallTree bare(test_support::Engine::None);
  test_support::TempInstallTree current;  // the recording engine, here

  ASSERT_NO_FATAL_FAILURE(Open(&bare));
  EXPECT_TRUE(load_());
  EXPECT_THAT(MessageTexts(), ElementsAre(Expected126()));
  unload_();
  EXPECT_TRUE(engine_probe::Commands().empty()) << "a command reached the current directory's engine";
}

// A thread that runs a source's scene begin, so the endpoint window is its
// own, and then waits without taking messages until it is released.
class UnansweringOwner {
 public:
  explicit UnansweringOwner(ImageSource* source) {
    thread_ = std::thread([this, source] {
      source->SceneBegin();
      std::unique_lock<std::mutex> lock(mutex_);
      bound_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return bound_; });
  }
  ~UnansweringOwner() { Release(); }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool bound_ = false;
  bool released_ = false;
};

bool IsMappedCode(LONG_PTR address) {
  Dl_info info{};
  return dladdr(reinterpret_cast<void*>(address), &info) != 0;
}

// An endpoint window whose thread does not answer outlives unload. After the
// host unmaps the module, neither that window nor the class may call into
// it: a window made of the class then, and a message to it, run mapped code.
TEST_F(ModuleTest, NoProcedureIsLeftInsideTheUnmappedModule) {
  test_support::TempInstallTree tree;
  ULONG_PTR gdiplusToken = 0;
  Gdiplus::GdiplusStartupInput input;
  ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr));
  ASSERT_NO_FATAL_FAILURE(Open(&tree));
  ASSERT_TRUE(load_());
  const obs_host::SourceClass* sourceClass = obs_host::FindClass(u"Miravo随机弹幕");
  ASSERT_NE(nullptr, sourceClass);
  XConfig config;
  XElement* data = config.GetRootElement()->CreateElement(TEXT("data"));
  ImageSource* source = sourceClass->create(data);
  ASSERT_NE(nullptr, source);

  UnansweringOwner owner(source);
  const std::u16string id(data->GetString(TEXT("innerId"), TEXT("")));
  const HWND window = Win32Layer_WindowFromId(std::stoi(std::string(id.begin(), id.end())));
  ASSERT_NE(nullptr, window);
  const LONG_PTR moduleProcedure = GetWindowLongPtrW(window, GWLP_WNDPROC);
  ASSERT_TRUE(IsMappedCode(moduleProcedure));

  delete source;  // the host destroys its sources before it unloads
  unload_();
  ASSERT_EQ(0, dlclose(module_));
  module_ = nullptr;

  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(&DefWindowProcW), GetWindowLongPtrW(window, GWLP_WNDPROC));
  // The class keeps the module's procedure, so its code must still be there.
  ASSERT_TRUE(IsMappedCode(moduleProcedure)) << "the module was unmapped under its window class";
  const HWND made = CreateWindowExW(0, TEXT("MiravoQuendo Message-Only-Window"), nullptr, 0, 0, 0,
                                    0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(nullptr, made);
  EXPECT_TRUE(IsMappedCode(GetWindowLongPtrW(made, GWLP_WNDPROC)));
  const char16_t comment[] = u"after unload";
  COPYDATASTRUCT payload{1, sizeof comment, const_cast<char16_t*>(comment)};
  EXPECT_EQ(0, SendMessageW(made, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&payload)));
  EXPECT_EQ(0, SendMessageW(made, WM_USER + 5, 0, 0));
  EXPECT_TRUE(DestroyWindow(made));

  owner.Release();
  EXPECT_FALSE(IsWindow(window)) << "its thread's end takes it down";
  Gdiplus::GdiplusShutdown(gdiplusToken);
}

}  // namespace
