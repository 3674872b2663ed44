/*
 * Keeps objects under numeric ids, each tagged with its type, behind one mutex. Lookups hand out
 * shared pointers, so closing an id does not destroy an object still in use.
 */
#include "framework/resources.h"

namespace fw {

uint32_t ResourceTable::insert(std::type_index type, std::shared_ptr<void> object, bool replacing) {
  std::lock_guard lock(mu_);
  // Erasing and inserting under one lock keeps other threads from seeing the gap between them.
  if (replacing)
    for (auto it = items_.begin(); it != items_.end();) it = it->second.type == type ? items_.erase(it) : std::next(it);
  uint32_t rid = next_++;
  items_.emplace(rid, Entry{type, std::move(object)});
  return rid;
}

std::shared_ptr<void> ResourceTable::find(uint32_t rid, std::type_index type) const {
  std::lock_guard lock(mu_);
  auto it = items_.find(rid);
  return it == items_.end() || it->second.type != type ? nullptr : it->second.object;
}

bool ResourceTable::contains(uint32_t rid) const {
  std::lock_guard lock(mu_);
  return items_.contains(rid);
}

bool ResourceTable::close(uint32_t rid) {
  std::lock_guard lock(mu_);
  return items_.erase(rid) > 0;
}

size_t ResourceTable::size() const {
  std::lock_guard lock(mu_);
  return items_.size();
}

}  // namespace fw
