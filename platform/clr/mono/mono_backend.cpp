// The layer's managed backend on Mono's embedding API: the real runtime
// behind ExecuteInDefaultAppDomain for managed assemblies.
//
// Stands in for the .NET Framework 4.0 runtime's default application domain
// and nothing more: one domain, assemblies opened once and kept, no
// unloading. Mono is started once and never cleaned up (a second start in a
// process crashes, and its threads outlive any cleanup), so this library is
// opened for good.
//
// Threads. Suspend is cooperative in every build: signal-based suspend
// deadlocks ThreadSanitizer's stop-the-world, and one mode everywhere means
// the builds test the code that ships. An attached native thread rests in
// GC-safe state, so a host thread idle in its own code never holds up a
// collection; every sequence of embedding calls runs inside a GC-unsafe
// region, and locks are taken before entering one, so no thread blocks on a
// lock while the collector waits for it.
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>
#include <mono/metadata/image.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "../src/managed_backend.h"

// Exported by libmonosgen, missing from its installed headers.
extern "C" void* mono_threads_enter_gc_unsafe_region(void** stackdata);
extern "C" void mono_threads_exit_gc_unsafe_region(void* cookie, void** stackdata);
extern "C" void* mono_threads_enter_gc_safe_region_unbalanced(void** stackdata);

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kBadImageFormat = static_cast<int32_t>(0x8007000Bu);
constexpr int32_t kTypeLoad = static_cast<int32_t>(0x80131522u);
constexpr int32_t kMissingMethod = static_cast<int32_t>(0x80131513u);
constexpr int32_t kException = static_cast<int32_t>(0x80131500u);
constexpr int32_t kNotStarted = static_cast<int32_t>(0x80131022u);

// Library names the managed code imports from, mapped to the windowing layer.
const char* const kMappedLibraries[] = {"user32.dll", "kernel32.dll", "user32", "kernel32"};

class GcUnsafeRegion {
 public:
  GcUnsafeRegion() : cookie_(mono_threads_enter_gc_unsafe_region(&stackMark_)) {}
  ~GcUnsafeRegion() { mono_threads_exit_gc_unsafe_region(cookie_, &stackMark_); }
  GcUnsafeRegion(const GcUnsafeRegion&) = delete;
  GcUnsafeRegion& operator=(const GcUnsafeRegion&) = delete;

 private:
  void* stackMark_ = nullptr;
  void* cookie_;
};

std::mutex startMutex;
MonoDomain* domain = nullptr;

std::mutex lookupMutex;
std::unordered_map<std::string, MonoImage*> images;         // by assembly path
std::unordered_map<std::string, MonoMethod*> entryMethods;  // by path, type, method

thread_local bool attached = false;

void AttachThisThread() {
  if (attached) return;
  mono_thread_attach(domain);
  // The start leaves its thread GC-safe, an attach leaves it running
  // managed-side; it rests GC-safe from here on like the starting thread.
  void* stackMark = nullptr;
  mono_threads_enter_gc_safe_region_unbalanced(&stackMark);
  attached = true;
}

bool IsCommandSignature(MonoMethod* method) {
  uint32_t implementationFlags = 0;
  if ((mono_method_get_flags(method, &implementationFlags) & MONO_METHOD_ATTR_STATIC) == 0)
    return false;
  MonoMethodSignature* signature = mono_method_signature(method);
  if (signature == nullptr || mono_signature_is_instance(signature) ||
      mono_signature_get_param_count(signature) != 1)
    return false;
  MonoType* returned = mono_signature_get_return_type(signature);
  if (returned == nullptr || mono_type_is_byref(returned) ||
      mono_type_get_type(returned) != MONO_TYPE_I4)
    return false;
  void* iterator = nullptr;
  MonoType* parameter = mono_signature_get_params(signature, &iterator);
  return parameter != nullptr && !mono_type_is_byref(parameter) &&
         mono_type_get_type(parameter) == MONO_TYPE_STRING;
}

// Inside a GC-unsafe region, under lookupMutex.
int32_t LookUp(const std::string& path, const std::string& typeName,
               const std::string& methodName, MonoMethod** found) {
  MonoImage*& image = images[path];
  if (image == nullptr) {
    MonoAssembly* assembly = mono_domain_assembly_open(domain, path.c_str());
    if (assembly == nullptr) {
      images.erase(path);
      return kBadImageFormat;
    }
    image = mono_assembly_get_image(assembly);
  }
  const size_t dot = typeName.rfind('.');
  const std::string nameSpace = dot == std::string::npos ? std::string() : typeName.substr(0, dot);
  const std::string name = dot == std::string::npos ? typeName : typeName.substr(dot + 1);
  if (name.empty()) return kTypeLoad;
  MonoClass* type = mono_class_from_name(image, nameSpace.c_str(), name.c_str());
  if (type == nullptr) return kTypeLoad;
  void* iterator = nullptr;
  while (MonoMethod* method = mono_class_get_methods(type, &iterator)) {
    if (methodName == mono_method_get_name(method) && IsCommandSignature(method)) {
      *found = method;
      return kOk;
    }
  }
  return kMissingMethod;
}

// Inside a GC-unsafe region. The exception's HResult; a value that does not
// read as a failure becomes the general exception status, so a thrown
// exception is never taken for success.
int32_t ExceptionStatus(MonoObject* exception) {
  MonoProperty* property = mono_class_get_property_from_name(mono_get_exception_class(), "HResult");
  MonoMethod* getter = property ? mono_property_get_get_method(property) : nullptr;
  if (getter == nullptr) return kException;
  MonoObject* thrown = nullptr;
  MonoObject* boxed = mono_runtime_invoke(getter, exception, nullptr, &thrown);
  if (thrown != nullptr || boxed == nullptr) return kException;
  const int32_t status = *static_cast<int32_t*>(mono_object_unbox(boxed));
  return status < 0 ? status : kException;
}

int32_t Start(const char* windowingLibrary, char* message, size_t messageSize) {
  std::lock_guard<std::mutex> lock(startMutex);
  if (domain != nullptr) return kOk;
  if (windowingLibrary == nullptr || windowingLibrary[0] == 0) {
    snprintf(message, messageSize, "no windowing library to map user32.dll and kernel32.dll to");
    return kFail;
  }
  // Read by the runtime's start alone; set while no other thread of ours can
  // be inside Mono.
  setenv("MONO_THREADS_SUSPEND", "coop", 1);
  mono_config_parse(nullptr);
  for (const char* library : kMappedLibraries)
    mono_dllmap_insert(nullptr, library, nullptr, windowingLibrary, nullptr);
  domain = mono_jit_init_version("MiravoQuendo", "v4.0.30319");
  if (domain == nullptr) {
    snprintf(message, messageSize, "Mono did not start the v4.0.30319 runtime");
    return kFail;
  }
  // As .NET gives a hosted default domain: the configuration file of the
  // process's program (it need not exist). Without one, the configuration
  // system fails to start, and with it everything that reads it on first
  // use (ServicePointManager, so every TLS certificate check).
  char exe[4096];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length > 0) {
    exe[length] = 0;
    std::string baseDir(exe);
    baseDir.erase(baseDir.find_last_of('/') + 1);
    mono_domain_set_config(domain, baseDir.c_str(), (std::string(exe) + ".config").c_str());
  }
  attached = true;
  return kOk;
}

int32_t Execute(const char* assemblyPath, const char* typeName, const char* methodName,
                const char16_t* argument, int32_t* result) {
  if (domain == nullptr) return kNotStarted;
  AttachThisThread();
  const std::string key = std::string(assemblyPath) + '\n' + typeName + '\n' + methodName;
  MonoMethod* method = nullptr;
  {
    std::lock_guard<std::mutex> lock(lookupMutex);
    auto cached = entryMethods.find(key);
    if (cached != entryMethods.end()) {
      method = cached->second;
    } else {
      GcUnsafeRegion region;
      const int32_t status = LookUp(assemblyPath, typeName, methodName, &method);
      if (status != kOk) return status;
      entryMethods.emplace(key, method);
    }
  }
  GcUnsafeRegion region;
  MonoString* text = mono_string_from_utf16(
      const_cast<mono_unichar2*>(reinterpret_cast<const mono_unichar2*>(argument)));
  void* arguments[1] = {text};
  MonoObject* exception = nullptr;
  MonoObject* value = mono_runtime_invoke(method, nullptr, arguments, &exception);
  if (exception != nullptr) return ExceptionStatus(exception);
  if (value == nullptr) return kException;
  *result = *static_cast<int32_t*>(mono_object_unbox(value));
  return kOk;
}

const ClrManagedBackend backend = {Start, Execute};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ClrManagedBackend* ClrManagedBackend_Get(
    void) {
  return &backend;
}
