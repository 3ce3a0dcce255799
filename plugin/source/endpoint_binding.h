// Giving a source an endpoint: a hidden window and a registry entry, shared
// by scene begin and the configure flow.
#pragma once

#include "host/OBSApi.h"

struct EndpointBinding {
  // The source's window (null when window creation failed).
  HWND window = nullptr;
  // A new endpoint was made: the caller sends the settings.
  bool created = false;
};

// Finds the live endpoint named by the "innerId" of `data`, or makes one:
// creates and announces the window, writes its id as "innerId" and appends
// the entry. Must be called without PluginLock() held. A registry that
// cannot grow is logged as a warning under `operation`'s name; the window is
// returned all the same.
EndpointBinding BindEndpoint(XElement* data, CTSTR operation);
