// The host's table of localised texts, with the entries this plug-in asks
// for in a Chinese wording. Texts handed out stay valid for the life of the
// process, also when a host program replaces an entry.
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "obs_host.h"

namespace obs_host {
namespace {

struct LocaleState {
  std::mutex mutex;
  std::map<obs_host::WideString, std::unique_ptr<obs_host::WideString>> texts;
  std::vector<std::unique_ptr<obs_host::WideString>> replaced;  // kept: callers may hold them
  LocaleState() {
    texts[TEXT("Sources.TextSource.FontNotFound")] = std::make_unique<obs_host::WideString>(
        TEXT("找不到字体“$1”，请在设置中选择已安装的字体。"));
  }
};

LocaleState& State() {
  static LocaleState* state = new LocaleState;  // never destroyed: used at exit
  return *state;
}

class HostLocale final : public LocaleStringLookup {
 public:
  constexpr HostLocale() = default;
  CTSTR LookupString(CTSTR key) override {
    if (!key) return TEXT("");
    LocaleState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = state.texts.find(key);
    if (found == state.texts.end()) return key;
    return found->second->c_str();
  }
};

// Never destroyed, so the table answers during process exit too.
union LocaleHolder {
  HostLocale lookup;
  constexpr LocaleHolder() : lookup() {}
  ~LocaleHolder() {}
} holder;

}  // namespace

void SetLocaleString(const obs_host::WideString& key, const obs_host::WideString& text) {
  LocaleState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto& slot = state.texts[key];
  if (slot) state.replaced.push_back(std::move(slot));
  slot = std::make_unique<obs_host::WideString>(text);
}

}  // namespace obs_host

LocaleStringLookup::~LocaleStringLookup() {}

LocaleStringLookup* locale = &obs_host::holder.lookup;
