// A least-recently-used map bounded by the bytes its values take rather than
// by a count of entries, so that a scene of many small texts keeps them all
// while a few huge ones cannot take memory without bound. Not thread-safe:
// every cache of the layer is used under its own lock.
#pragma once

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace gdiplus_layer {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class ByteBoundedCache {
 public:
  explicit ByteBoundedCache(size_t maxBytes) : maxBytes_(maxBytes) {}
  ByteBoundedCache(const ByteBoundedCache&) = delete;
  ByteBoundedCache& operator=(const ByteBoundedCache&) = delete;

  // The value kept for `key`, now the most recently used; null if none.
  Value* Find(const Key& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, it->second);
    return &it->second->value;
  }

  // Keeps `value` (which takes `bytes`) for `key`, replacing what was kept
  // for it, and lets the least recently used go until all fit. A value
  // larger than a quarter of the bound is not kept (one must not empty the
  // cache of the others); returns whether it was.
  bool Insert(const Key& key, Value value, size_t bytes) {
    Erase(key);
    if (bytes > maxBytes_ / 4) return false;
    while (!entries_.empty() && bytes_ + bytes > maxBytes_) {
      bytes_ -= entries_.back().bytes;
      index_.erase(entries_.back().key);
      entries_.pop_back();
    }
    entries_.push_front(Entry{key, std::move(value), bytes});
    try {
      index_.emplace(key, entries_.begin());
    } catch (...) {
      entries_.pop_front();
      throw;
    }
    bytes_ += bytes;
    return true;
  }

  void Erase(const Key& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return;
    bytes_ -= it->second->bytes;
    entries_.erase(it->second);
    index_.erase(it);
  }

  void Clear() {
    index_.clear();
    entries_.clear();
    bytes_ = 0;
  }

  size_t Bytes() const { return bytes_; }
  size_t Size() const { return entries_.size(); }
  size_t MaxBytes() const { return maxBytes_; }

 private:
  struct Entry {
    Key key;
    Value value;
    size_t bytes;
  };
  size_t maxBytes_;
  size_t bytes_ = 0;
  std::list<Entry> entries_;
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
};

}  // namespace gdiplus_layer
