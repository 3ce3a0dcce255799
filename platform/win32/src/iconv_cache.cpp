#include "iconv_cache.h"

#include <stdio.h>

#include <map>
#include <utility>

namespace win32layer {
namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
const char kWideName[] = "UTF-16LE";
#else
const char kWideName[] = "UTF-16BE";
#endif

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

iconv_t OpenDescriptor(UINT codePage, bool toWide) {
  char name[32];
  const char* candidates[3] = {name, nullptr, nullptr};
  char alternative[32];
  snprintf(name, sizeof name, "CP%u", codePage);
  snprintf(alternative, sizeof alternative, "WINDOWS-%u", codePage);
  candidates[1] = alternative;
  if (codePage == 28591) candidates[2] = "ISO-8859-1";
  if (codePage == 20127) candidates[2] = "ASCII";
  for (const char* candidate : candidates) {
    if (candidate == nullptr) continue;
    iconv_t cd = toWide ? iconv_open(kWideName, candidate) : iconv_open(candidate, kWideName);
    if (cd != kNoDescriptor) return cd;
  }
  return kNoDescriptor;
}

struct Cache {
  std::map<std::pair<UINT, bool>, iconv_t> descriptors;
  ~Cache() {
    for (auto& entry : descriptors)
      if (entry.second != kNoDescriptor) iconv_close(entry.second);
  }
};

// The trivially destructible pointer outlives the cache object, so a late
// caller sees null instead of a destroyed map.
thread_local Cache* t_cache = nullptr;
thread_local bool t_cacheGone = false;

struct CacheOwner {
  Cache cache;
  CacheOwner() { t_cache = &cache; }
  ~CacheOwner() {
    t_cache = nullptr;
    t_cacheGone = true;
  }
};

Cache* ThreadCache() {
  if (t_cacheGone) return nullptr;
  if (t_cache == nullptr) {
    thread_local CacheOwner owner;
    (void)owner;
  }
  return t_cache;
}

}  // namespace

IconvLease::IconvLease(UINT codePage, bool toWide) : cd_(kNoDescriptor), owned_(false) {
  Cache* cache = ThreadCache();
  if (cache == nullptr) {
    cd_ = OpenDescriptor(codePage, toWide);
    owned_ = true;
  } else {
    auto key = std::make_pair(codePage, toWide);
    auto found = cache->descriptors.find(key);
    if (found == cache->descriptors.end())
      found = cache->descriptors.emplace(key, OpenDescriptor(codePage, toWide)).first;
    cd_ = found->second;
  }
  if (cd_ != kNoDescriptor) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
}

IconvLease::~IconvLease() {
  if (owned_ && cd_ != kNoDescriptor) iconv_close(cd_);
}

bool CodePageKnown(UINT codePage) {
  IconvLease to(codePage, true);
  IconvLease from(codePage, false);
  return to.valid() && from.valid();
}

}  // namespace win32layer
