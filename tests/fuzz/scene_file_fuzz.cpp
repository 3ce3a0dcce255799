// Fuzzes the host's scene file loader (XConfig) with any file contents.
//
// Checked besides memory safety: a file that fails to load leaves the loaded
// tree as it was, names the file in the error, and is never written over by
// Save; a file that loads saves to a text that loads again into the same
// text (save, load and save again give the same bytes).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "host/OBSApi.h"
#include "obs_host.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  fprintf(stderr, "scene_file_fuzz: %s\n", what);
  abort();
}

void Check(bool ok, const char* what) {
  if (!ok) Fault(what);
}

std::string folder;
std::string scenePath;

// The folder and what Save may have left in it go at exit.
void RemoveFolder() {
  unlink(scenePath.c_str());
  rmdir(folder.c_str());
}

const std::string& ScenePath() {
  if (scenePath.empty()) {
    const char* tmp = getenv("TMPDIR");
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp && *tmp ? tmp : "/tmp");
    folder = std::string(base) + "/scene_file_fuzz-XXXXXX";
    if (!mkdtemp(&folder[0])) Fault("no temporary folder");
    scenePath = folder + "/scene.json";
    atexit(RemoveFolder);
  }
  return scenePath;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) Fault("cannot write the scene file");
  if (size && fwrite(data, 1, size, out) != size) Fault("short write");
  fclose(out);
}

std::string ReadFile(const std::string& path) {
  std::string text;
  FILE* in = fopen(path.c_str(), "rb");
  if (!in) return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
  fclose(in);
  return text;
}

// Reads every key through every getter, as a source's settings would be.
void Walk(XElement* element, int depth) {
  Check(depth <= 256, "tree deeper than the loader allows");
  for (DWORD i = 0; i < element->NumItems(); ++i) {
    CTSTR name = element->GetItemName(i);
    Check(name != nullptr, "item without a name");
    Check(element->HasItem(name), "listed item not found");
    (void)element->GetInt(name, 7);
    (void)element->GetFloat(name, 7.0f);
    Check(element->GetString(name) != nullptr, "listed item without text");
  }
  for (DWORD i = 0; i < element->NumElements(); ++i) {
    XElement* child = element->GetElementByID(i);
    Check(child != nullptr, "listed element missing");
    Check(child->GetParent() == element, "child with a wrong parent");
    Walk(child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  obs_host::SetLogToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ScenePath();
  WriteFile(path, data, size);

  XConfig config;
  config.GetRootElement()->SetString(u"marker", u"before");
  if (!config.Open(path.c_str())) {
    const char* error = config.LastError();
    Check(error && strstr(error, path.c_str()) != nullptr, "error does not name the file");
    Check(config.GetRootElement()->GetString(u"marker") != nullptr, "failed load changed the tree");
    Check(!config.Save(), "Save wrote over a file that failed to load");
    std::string after = ReadFile(path);
    Check(after.size() == size && (size == 0 || memcmp(after.data(), data, size) == 0),
          "file that failed to load was changed");
    return 0;
  }
  Walk(config.GetRootElement(), 0);
  Check(config.Save(), "Save of a loaded file failed");
  std::string saved = ReadFile(path);

  XConfig again;
  Check(again.Open(path.c_str()), "saved file does not load");
  Walk(again.GetRootElement(), 0);
  Check(again.Save(), "second Save failed");
  Check(ReadFile(path) == saved, "save, load and save again changed the file");
  return 0;
}
