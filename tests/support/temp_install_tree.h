// A throw-away copy of the host's install folder, for tests that load the
// plug-in or its engine.
//
// The plug-in finds its engine at ".\plugins\MiravoQuendo\Quendo.dll" from
// the folder above its own module's folder; the plug-in's code linked into a
// test (no module of its own) looks from the current directory. A
// TempInstallTree makes a fresh folder under $TMPDIR (or /tmp), puts the
// chosen engine there under that name, makes it the current directory, and
// on destruction restores the previous current directory and removes the
// folder; a test that loads the real module loads the tree's copy of it
// (PluginModule), so that the module finds the tree's engine:
//
//   test_support::TempInstallTree tree;                       // recording engine
//   test_support::TempInstallTree bare(test_support::Engine::None);  // no engine file
//
// Tests never write into the build's run/ folder; everything an engine
// writes lands in the temporary folder.
#pragma once

#include <string>

namespace test_support {

enum class Engine {
  Recording,  // tests/support's recording engine (commands go to engine_probe)
  None,       // plugins/MiravoQuendo/ exists, Quendo.dll does not
  Managed,    // the engine of engine/ (run/.../Quendo.dll), with its rooms folder copied
};

class TempInstallTree {
 public:
  explicit TempInstallTree(Engine engine = Engine::Recording);
  ~TempInstallTree();

  TempInstallTree(const TempInstallTree&) = delete;
  TempInstallTree& operator=(const TempInstallTree&) = delete;

  // Absolute path of the folder (the current directory while it lives).
  const std::string& Path() const { return root_; }
  // Absolute path of plugins/MiravoQuendo/Quendo.dll in it.
  std::string EnginePath() const;
  // Puts another engine in place (None removes the file).
  void SetEngine(Engine engine);
  // Absolute path of plugins/MiravoQuendo.so in it, a copy of the built
  // module made at the first call.
  std::string PluginModule() const;

 private:
  std::string root_;
  std::string previousDirectory_;
};

// Files of the build tree.
std::string RecordingEnginePath();  // the recording Quendo.dll
std::string ManagedEnginePath();    // run/plugins/MiravoQuendo/Quendo.dll
std::string PluginModulePath();     // run/plugins/MiravoQuendo.so

}  // namespace test_support
