// The instance registry: a growable array of entries on the host allocator.
//
// The table grows by half its capacity (at least to one more than the
// count), so the capacities run 1, 2, 3, 4, 6, 9, ... and an append moves
// the entries only at those steps. A failed growth leaves the table as it
// was: the new storage is filled completely before the old is given up.
#include "endpoints/instance_registry.h"

#include <stdint.h>
#include <string.h>

#include <new>
#include <stdexcept>

#include "endpoints/signed_bits.h"

InstanceList instanceList;

namespace {

// A retired entry's id ends in this, so no source's "innerId" names it.
constexpr CTSTR kRetiredSuffix = TEXT(".delete");

size_t CountOf(const InstanceList& list) { return static_cast<size_t>(list.last - list.first); }
size_t CapacityOf(const InstanceList& list) { return static_cast<size_t>(list.end - list.first); }

void DestroyRange(InstanceEntry* first, InstanceEntry* last) {
  for (InstanceEntry* entry = first; entry != last; ++entry) entry->~InstanceEntry();
}

}  // namespace

int SourceId(HWND window) {
  return AsSigned32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
}

String SourceIdText(HWND window) {
  String text;
  text << SourceId(window);
  return text;
}

size_t InstanceCount() { return CountOf(instanceList); }
size_t InstanceCapacity() { return CapacityOf(instanceList); }

size_t InstanceMaxCount() { return SIZE_MAX / sizeof(InstanceEntry); }

size_t NextInstanceCapacity(size_t capacity, size_t count, size_t maxCount) {
  if (count >= maxCount) throw std::length_error("instance table too long");
  const size_t wanted = count + 1;
  if (capacity > maxCount - capacity / 2) return wanted;
  const size_t grown = capacity + capacity / 2;
  return grown < wanted ? wanted : grown;
}

void AppendInstance(const InstanceEntry& entry) {
  InstanceList& list = instanceList;
  if (list.last != list.end) {
    new (list.last) InstanceEntry(entry);
    ++list.last;
    return;
  }

  const size_t count = CountOf(list);
  const size_t capacity = NextInstanceCapacity(CapacityOf(list), count, InstanceMaxCount());
  const size_t bytes = capacity * sizeof(InstanceEntry);
  void* block = MainAllocator ? MainAllocator->Allocate(bytes) : nullptr;
  if (!block) throw std::bad_alloc();
  memset(block, 0, bytes);
  InstanceEntry* storage = static_cast<InstanceEntry*>(block);

  // The new entry is copied first: `entry` may be one of the entries that
  // are about to move.
  bool newBuilt = false;
  size_t built = 0;
  try {
    new (storage + count) InstanceEntry(entry);
    newBuilt = true;
    for (; built < count; ++built) new (storage + built) InstanceEntry(list.first[built]);
  } catch (...) {
    DestroyRange(storage, storage + built);
    if (newBuilt) storage[count].~InstanceEntry();
    MainAllocator->Free(block);
    throw;
  }

  DestroyRange(list.first, list.last);
  if (list.first) MainAllocator->Free(list.first);
  list.first = storage;
  list.last = storage + count + 1;
  list.end = storage + capacity;
}

InstanceEntry* FindByInnerId(const String& innerId) {
  for (InstanceEntry* entry = instanceList.first; entry != instanceList.last; ++entry)
    if (entry->innerId == innerId) return entry;
  return nullptr;
}

InstanceEntry* FindByWindow(HWND window) {
  for (InstanceEntry* entry = instanceList.first; entry != instanceList.last; ++entry)
    if (entry->window == window) return entry;
  return nullptr;
}

InstanceEntry* FindOwnEntry(const String& innerId, const XElement* element) {
  if (!element) return nullptr;
  for (InstanceEntry* entry = instanceList.first; entry != instanceList.last; ++entry)
    if (entry->data == element && entry->innerId == innerId) return entry;
  return nullptr;
}

void RetireInstance(CTSTR innerId) {
  // A copy, since `innerId` may point into an entry that is renamed below.
  const String id(innerId ? innerId : TEXT(""));
  for (InstanceEntry* entry = instanceList.first; entry != instanceList.last; ++entry)
    if (entry->innerId == id) entry->innerId << kRetiredSuffix;
}

void RetireInstancesOf(XElement* element) {
  if (!element) return;
  for (InstanceEntry* entry = instanceList.first; entry != instanceList.last; ++entry)
    if (entry->data == element) entry->innerId << kRetiredSuffix;
  DropSettingsElement(element);
}

void DropSettingsElement(XElement* element) {
  if (!element) return;
  for (InstanceEntry* entry = instanceList.first; entry != instanceList.last; ++entry)
    if (entry->data == element) entry->data = nullptr;
}

void ClearInstances() {
  InstanceList& list = instanceList;
  DestroyRange(list.first, list.last);
  if (list.first && MainAllocator) MainAllocator->Free(list.first);
  list.first = list.last = list.end = nullptr;
}
