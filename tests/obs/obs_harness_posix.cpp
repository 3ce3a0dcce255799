// The harness on Linux: an X server of its own (Xvfb -displayfd), libobs on
// the X11 EGL platform, a copy of the built plug-in folder in a temporary
// directory, and the windowing layer's count of live windows.
#include "obs_harness.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include <obs-module.h>
#include <obs-nix-platform.h>

#ifndef MIRAVO_OBS_PLUGIN_FOLDER
#error "MIRAVO_OBS_PLUGIN_FOLDER must name the built plug-in folder"
#endif

namespace fs = std::filesystem;

namespace obs_test {
namespace {

// Ends the server by its id: SIGTERM, up to 10 s, then SIGKILL.
void StopXvfb(pid_t pid) {
  kill(pid, SIGTERM);
  if (!ObsProcess::WaitUntil([pid] { return waitpid(pid, nullptr, WNOHANG) == pid; },
                             std::chrono::seconds(10))) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// Starts Xvfb on a display it picks itself; the server ends with this
// process (PDEATHSIG) if the destructor never runs.
int StartXvfb(std::string& displayName) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    const ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) {
    StopXvfb(pid);
    throw std::runtime_error("Xvfb did not start");
  }
  displayName = ":" + number;
  return pid;
}

// Keeps every library loaded now mapped for the rest of the process, so
// that obs_shutdown's unloading of modules and drivers leaves their code
// where a leak report at exit can name it.
void PinLoadedLibraries() {
  // Names first, dlopen after: the loader's lock is held inside
  // dl_iterate_phdr, and a dlopen there can deadlock against another
  // thread's dlopen.
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* into) {
        if (info->dlpi_name && info->dlpi_name[0])
          static_cast<std::vector<std::string>*>(into)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

ObsProcess::ObsProcess(FolderCopy copy, const char* locale) {
  char pattern[] = "/tmp/miravo-obs-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  tempRoot = pattern;
  folder = tempRoot + "/miravo-danmu";
  fs::copy(MIRAVO_OBS_PLUGIN_FOLDER, folder, fs::copy_options::recursive);
  if (copy == FolderCopy::kWithoutEngine) fs::remove(folder + "/data/plugins/MiravoQuendo/Quendo.dll");
  if (copy == FolderCopy::kWithoutPluginModule) fs::remove(folder + "/data/plugins/MiravoQuendo.so");
  // The tests run in a folder of their own: the module must not need the
  // current directory.
  fs::create_directories(tempRoot + "/elsewhere");
  if (chdir((tempRoot + "/elsewhere").c_str()) != 0) throw std::runtime_error("chdir failed");

  std::string displayName;
  xvfbPid = StartXvfb(displayName);
  setenv("DISPLAY", displayName.c_str(), 1);
  display = XOpenDisplay(displayName.c_str());
  if (!display) throw std::runtime_error("XOpenDisplay failed");
  obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
  obs_set_nix_platform_display(display);
  StartLibobs(locale);
  started = true;
}

void ObsProcess::Shutdown() {
  PinLoadedLibraries();
  if (started) obs_shutdown();
  started = false;
}

ObsProcess::~ObsProcess() {
  Shutdown();
  if (display) XCloseDisplay(static_cast<Display*>(display));
  if (xvfbPid > 0) StopXvfb(xvfbPid);
  std::error_code ignored;
  if (chdir("/") == 0) fs::remove_all(tempRoot, ignored);
}

std::string ObsProcess::ModulePath() const { return folder + "/bin/64bit/miravo-danmu.so"; }

bool ObsProcess::LoadModule() { return LoadModuleFrom(ModulePath(), DataFolder()); }

int ObsProcess::LiveWindows() {
  void* layer = dlopen("libwin32.so", RTLD_NOW | RTLD_NOLOAD);
  if (!layer) return -1;
  auto count = reinterpret_cast<int (*)()>(dlsym(layer, "Win32Layer_LiveWindowCount"));
  const int n = count ? count() : -1;
  dlclose(layer);
  return n;
}

}  // namespace obs_test
