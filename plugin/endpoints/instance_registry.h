// The instance registry: one entry per endpoint (hidden window), binding it
// to its source's settings element and to the latest text the engine sent.
//
// Callers hold PluginLock() around every operation and around every use of
// an entry they were handed; an entry pointer is valid only until the next
// append.
#pragma once

#include "host/OBSApi.h"

struct InstanceEntry {
  HWND window = nullptr;
  String innerId;
  XElement* data = nullptr;
  int textChanged = 0;
  String text;
  // The settings the engine holds for this endpoint, as far as the plug-in
  // knows: the "Set:" payload and the "usingASCII" value they gave when the
  // engine was last sent them or wrote them itself (empty before either).
  String engineSettings;
  int engineAscii = 0;
};

struct InstanceList {
  InstanceEntry* first = nullptr;
  InstanceEntry* last = nullptr;
  InstanceEntry* end = nullptr;
};

extern InstanceList instanceList;

// The source id of a window: its low 32 bits read as a signed integer.
int SourceId(HWND window);
// The same as decimal text ("0" for a null window).
String SourceIdText(HWND window);

size_t InstanceCount();
size_t InstanceCapacity();
// The largest count whose storage size in bytes fits the address range.
size_t InstanceMaxCount();
// The capacity the table grows to when it is full: the old capacity plus
// half of it, at least count + 1, and count + 1 when the half would pass
// `maxCount`. Throws std::length_error when count has reached `maxCount`.
size_t NextInstanceCapacity(size_t capacity, size_t count, size_t maxCount);

// Appends a copy of `entry`. Throws std::bad_alloc when the allocator has no
// storage and std::length_error at the maximum count; the table is then
// unchanged.
void AppendInstance(const InstanceEntry& entry);
InstanceEntry* FindByInnerId(const String& innerId);
InstanceEntry* FindByWindow(HWND window);
// A source's own endpoint: the first entry whose id equals `innerId` and
// that was made for `element`, the source's settings element. An id alone
// names no endpoint: a saved one may be a window id of an earlier run that
// this run gave to another source, and a copied source carries its
// original's.
InstanceEntry* FindOwnEntry(const String& innerId, const XElement* element);
// Appends ".delete" to the id of every entry whose id equals `innerId`.
void RetireInstance(CTSTR innerId);
// Retires every entry made for `element` (".delete" appended to its id) and
// forgets the element in it: the source is gone and the host is about to
// release its settings.
void RetireInstancesOf(XElement* element);
// Forgets `element` in every entry that holds it: the host is about to
// release it, and no settings message may write into it afterwards.
void DropSettingsElement(XElement* element);
// Destroys every entry and returns the storage.
void ClearInstances();
