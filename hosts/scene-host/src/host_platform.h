// What the scene host needs from the operating system, one file per
// platform (host_platform_posix.cpp, host_platform_windows.cpp): folders
// and files named by UTF-8 paths, the process's folders and its end
// requests, and loadable modules.
#pragma once

#include <string>
#include <vector>

namespace scene_host {

// True for a path that does not depend on the current folder ("/a" here;
// "C:\a", "C:/a" or "\\server\a" on Windows).
bool IsAbsolutePath(const std::string& path);
// Whether `c` separates folders in a path.
bool IsPathSeparator(char c);

std::string CurrentFolder();
// The folder of the running executable: the host's folder.
std::string ExecutableFolder();
bool ChangeFolder(const std::string& folder);
// Calls `onEnd` when the user asks the process to end (Ctrl-C, a kill).
void CallOnEndRequest(void (*onEnd)());

// A folder and its parents, as mkdir -p; false with a reason in `error`.
bool MakeFolders(const std::string& path, std::string* error);
bool IsReadableFile(const std::string& path);
// A file that can be written: an existing one that is writable, or a new
// one in a writable folder.
bool IsWritableFile(const std::string& path, const std::string& folder);
void SetEnvironment(const std::string& name, const std::string& value);

// Loadable modules: "name.so" here, "name.dll" on Windows.
const char* ModuleSuffix();
// The regular files of `folder` whose names end in ModuleSuffix(), sorted;
// false when the folder cannot be read.
bool ListModuleFiles(const std::string& folder, std::vector<std::string>* paths);
// A module handle, or null with the reason in `why`.
void* OpenModule(const std::string& path, std::string* why);
void* FindModuleSymbol(void* module, const char* name);
void CloseModule(void* module);

}  // namespace scene_host
