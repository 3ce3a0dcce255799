// The leak check at exit in a process whose threads hold a loaded module's
// thread-local blocks, as the test processes do (Mono, Mesa, libobs):
//
//   dynamic_tls_exit MODULE THREADS
//
// loads MODULE, has THREADS threads touch its thread-local block (which
// holds the only pointer to an allocation), and returns from main while
// they still run. With clang 14's runtime left as it is, the address
// build's leak checker takes such a block for an old glibc's (it looks only
// at the block's offset in its page) and its tracer dies reading a range
// that does not exist: "LeakSanitizer has encountered a fatal error", exit
// status 1, in a test that passed. The build's default options turn that
// interception off (sanitizer_defaults.cpp.in); this program must then exit
// 0, with no leak reported either.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using Touch = void (*)();
Touch touch = nullptr;
pthread_barrier_t touched;

void* Hold(void*) {
  touch();
  pthread_barrier_wait(&touched);
  for (;;) pause();
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dynamic_tls_exit MODULE THREADS\n");
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW);
  if (!module) {
    std::fprintf(stderr, "dynamic_tls_exit: %s\n", dlerror());
    return 2;
  }
  touch = reinterpret_cast<Touch>(dlsym(module, "TouchThreadBlock"));
  const int threads = std::atoi(argv[2]);
  if (!touch || threads < 1) return 2;
  pthread_barrier_init(&touched, nullptr, static_cast<unsigned>(threads) + 1);
  for (int i = 0; i < threads; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, Hold, nullptr) != 0) return 2;
  }
  pthread_barrier_wait(&touched);
  return 0;
}
