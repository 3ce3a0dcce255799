// Giving a source an endpoint: a hidden window and a registry entry, shared
// by scene begin and the configure flow.
#pragma once

#include "host/OBSApi.h"

struct EndpointBinding {
  // The source's window (null when window creation failed).
  HWND window = nullptr;
  // A new endpoint was made: the caller sends the settings.
  bool created = false;
  // The registry holds the endpoint. When it could not take a new one, the
  // window is gone again and nothing more may be sent for it: no settings
  // message could reach the source, and no scene end could send "stop:".
  bool registered = false;
};

// Finds the source's own live endpoint (named by the "innerId" of `data` and
// made for `data`), or makes one: creates and announces the window, writes
// its id as "innerId" and appends the entry. An "innerId" that names another
// source's endpoint (a copied source's, or a window id of an earlier run
// that this run gave to another source) is no endpoint of this one. Must
// be called without PluginLock() held. A registry that cannot grow is
// logged as a warning under `operation`'s name and gives an unregistered
// binding.
EndpointBinding BindEndpoint(XElement* data, CTSTR operation);
