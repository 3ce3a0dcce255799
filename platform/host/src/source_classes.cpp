// Source classes registered by plug-ins through API->RegisterSourceClass,
// kept so a host program can create and configure sources by either name.
#include <deque>
#include <mutex>

#include "host_log.h"
#include "obs_host.h"

namespace obs_host {
namespace {

struct ClassTable {
  std::mutex mutex;
  std::deque<SourceClass> classes;  // deque: FindClass pointers survive appends
};

ClassTable& Table() {
  static ClassTable* table = new ClassTable;  // never destroyed: used at exit
  return *table;
}

class HostApi final : public APIInterface {
 public:
  constexpr HostApi() = default;
  bool RegisterSourceClass(CTSTR className, CTSTR displayName, OBSCREATEPROC create,
                           OBSCONFIGPROC configure) override {
    if (!className || !*className || !displayName || !create) {
      detail::HostComplaint(
          "RegisterSourceClass: refused: class name, display name and create callback "
          "are required");
      return false;
    }
    SourceClass entry{className, displayName, create, configure};
    ClassTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    // A plug-in loaded again registers again: the new callbacks replace the old.
    for (SourceClass& known : table.classes) {
      if (known.className == entry.className) {
        known = entry;
        return true;
      }
    }
    table.classes.push_back(entry);
    return true;
  }
};

union ApiHolder {
  HostApi api;
  constexpr ApiHolder() : api() {}
  ~ApiHolder() {}
} holder;

}  // namespace

std::vector<SourceClass> RegisteredClasses() {
  ClassTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  return std::vector<SourceClass>(table.classes.begin(), table.classes.end());
}

const SourceClass* FindClass(const obs_host::WideString& name) {
  ClassTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (const SourceClass& known : table.classes)
    if (known.className == name || known.displayName == name) return &known;
  return nullptr;
}

void ClearRegisteredClasses() {
  ClassTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.classes.clear();
}

}  // namespace obs_host

APIInterface::~APIInterface() {}

APIInterface* API = &obs_host::holder.api;
