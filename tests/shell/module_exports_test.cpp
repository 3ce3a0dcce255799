// The real module as the host meets it: dlopen'ed from run/plugins, its
// four undecorated exports, the instance handle its loader notification
// stored, and a meta-host that could not be made while it was mapped.
#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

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
  void Open() {
    module_ = dlopen(test_support::PluginModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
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
  ASSERT_NO_FATAL_FAILURE(Open());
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
  ASSERT_NO_FATAL_FAILURE(Open());
  ClrLayer_FailMetaHostCreation(FALSE);

  EXPECT_FALSE(load_());
  EXPECT_THAT(MessageTexts(), ElementsAre(Expected128()));
  EXPECT_TRUE(obs_host::RegisteredClasses().empty());
  unload_();
  EXPECT_TRUE(engine_probe::Commands().empty());
  EXPECT_EQ(0, ClrLayer_StopCalls());
}

}  // namespace
