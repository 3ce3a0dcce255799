#include "source/endpoint_binding.h"

#include <new>
#include <stdexcept>

#include "config/settings_schema.h"
#include "endpoints/endpoint_liveness.h"
#include "endpoints/instance_registry.h"
#include "endpoints/message_window.h"
#include "shell/module_state.h"

namespace {

// The window of the source's own live endpoint, the one its "innerId" names
// and that was made for its settings element.
bool FindLiveWindow(XElement* data, HWND& window) {
  PluginGuard guard(PluginLock());
  const String id(data->GetString(settings_key::kInnerId, TEXT("")));
  const InstanceEntry* entry = FindOwnEntry(id, data);
  if (!entry || !IsLiveEndpoint(*entry)) return false;
  window = entry->window;
  return true;
}

}  // namespace

EndpointBinding BindEndpoint(XElement* data, CTSTR operation) {
  EndpointBinding binding;
  if (FindLiveWindow(data, binding.window)) {
    binding.registered = true;
    return binding;
  }

  // Unlocked: creating the window sends "setPlatform:" and "init:", and the
  // engine may answer with messages to the new window from inside them.
  binding.window = CreateMessageWindow();
  binding.created = true;

  try {
    PluginGuard guard(PluginLock());
    InstanceEntry entry;
    entry.window = binding.window;
    entry.innerId = SourceIdText(binding.window);
    entry.data = data;
    entry.textChanged = 1;
    data->SetString(settings_key::kInnerId, entry.innerId.Array());
    AppendInstance(entry);
    binding.registered = true;
  } catch (const std::bad_alloc&) {
    AppWarning(TEXT("%s: no storage for the endpoint's registry entry"), operation);
  } catch (const std::length_error&) {
    AppWarning(TEXT("%s: the registry is full"), operation);
  }
  // A window without an entry is no endpoint: nothing could reach its
  // source, so it goes now instead of living on until unload.
  if (!binding.registered && binding.window) DestroyWindow(binding.window);
  return binding;
}
