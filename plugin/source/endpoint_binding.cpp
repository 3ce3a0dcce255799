#include "source/endpoint_binding.h"

#include <new>
#include <stdexcept>

#include "config/settings_schema.h"
#include "endpoints/instance_registry.h"
#include "endpoints/message_window.h"
#include "shell/plugin_lock.h"

namespace {

// The window of the live entry the settings name, or null.
bool FindLiveWindow(XElement* data, HWND& window) {
  PluginGuard guard(PluginLock());
  const String id(data->GetString(settings_key::kInnerId, TEXT("")));
  const InstanceEntry* entry = FindByInnerId(id);
  if (!entry || !entry->window || entry->closed) return false;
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
  // The engine may close the window while it is being announced, before
  // there is an entry to mark; such a window is no endpoint either. Only
  // this thread can destroy it, so the answer holds until the append.
  const bool closed = binding.window && !IsWindow(binding.window);

  try {
    PluginGuard guard(PluginLock());
    InstanceEntry entry;
    entry.window = binding.window;
    entry.innerId = SourceIdText(binding.window);
    entry.data = data;
    entry.textChanged = 1;
    entry.closed = closed;
    data->SetString(settings_key::kInnerId, entry.innerId.Array());
    AppendInstance(entry);
    binding.registered = true;
  } catch (const std::bad_alloc&) {
    AppWarning(TEXT("%s: no storage for the endpoint's registry entry"), operation);
  } catch (const std::length_error&) {
    AppWarning(TEXT("%s: the registry is full"), operation);
  }
  // Unload destroys only the windows the registry knows, so a window left
  // without an entry would keep this module's procedure after unload.
  if (!binding.registered && binding.window) DestroyWindow(binding.window);
  return binding;
}
