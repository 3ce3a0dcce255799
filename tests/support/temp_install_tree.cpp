#include "temp_install_tree.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "support_paths.h"

namespace fs = std::filesystem;

namespace test_support {
namespace {

std::string CurrentDirectory() {
  std::error_code error;
  fs::path path = fs::current_path(error);
  if (error) throw std::runtime_error("TempInstallTree: no current directory: " + error.message());
  return path.string();
}

std::string MakeTempRoot() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/miravo-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data()))
    throw std::runtime_error("TempInstallTree: mkdtemp failed for " + pattern);
  return std::string(buffer.data());
}

}  // namespace

std::string RecordingEnginePath() { return TEST_SUPPORT_RECORDING_ENGINE; }
std::string ManagedEnginePath() { return TEST_SUPPORT_MANAGED_ENGINE; }
std::string PluginModulePath() { return TEST_SUPPORT_PLUGIN_MODULE; }

TempInstallTree::TempInstallTree(Engine engine) {
  previousDirectory_ = CurrentDirectory();
  root_ = MakeTempRoot();
  fs::create_directories(fs::path(root_) / "plugins" / "MiravoQuendo");
  SetEngine(engine);
  if (chdir(root_.c_str()) != 0) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    throw std::runtime_error("TempInstallTree: cannot enter " + root_);
  }
}

TempInstallTree::~TempInstallTree() {
  if (chdir(previousDirectory_.c_str()) != 0) {
    // The old directory is gone; leave the tree for a neutral place.
    if (chdir("/") != 0) return;
  }
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string TempInstallTree::EnginePath() const {
  return (fs::path(root_) / "plugins" / "MiravoQuendo" / "Quendo.dll").string();
}

std::string TempInstallTree::PluginModule() const {
  const fs::path copy = fs::path(root_) / "plugins" / "MiravoQuendo.so";
  // A copy, not a link: the module's file name is the path it is loaded by.
  if (!fs::exists(copy)) fs::copy_file(PluginModulePath(), copy);
  return copy.string();
}

void TempInstallTree::SetEngine(Engine engine) {
  const fs::path target = EnginePath();
  std::error_code ignored;
  fs::remove(target, ignored);
  if (engine == Engine::None) return;
  const fs::path source = engine == Engine::Recording ? RecordingEnginePath() : ManagedEnginePath();
  if (!fs::exists(source))
    throw std::runtime_error("TempInstallTree: engine not built: " + source.string());
  if (engine == Engine::Recording) {
    // A symbolic link keeps a rebuilt engine current; the recording
    // module's run path is absolute in the build tree, so it finds its
    // libraries from anywhere.
    fs::create_symlink(source, target);
  } else {
    // A copy, as an install has: the runtime layer resolves the path on
    // every call, and a link would add the build tree's folders to that.
    fs::copy_file(source, target);
  }
  if (engine == Engine::Managed) {
    const fs::path rooms = source.parent_path() / "rooms";
    const fs::path copy = target.parent_path() / "rooms";
    fs::remove_all(copy, ignored);
    if (fs::exists(rooms)) fs::copy(rooms, copy, fs::copy_options::recursive);
  }
}

}  // namespace test_support
