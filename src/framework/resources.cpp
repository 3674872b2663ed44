#include "framework/resources.h"

namespace fw {

uint32_t ResourceTable::add(std::shared_ptr<void> resource) {
  std::lock_guard lock(mu_);
  uint32_t rid = next_++;
  items_[rid] = std::move(resource);
  return rid;
}

std::shared_ptr<void> ResourceTable::get(uint32_t rid) const {
  std::lock_guard lock(mu_);
  auto it = items_.find(rid);
  return it == items_.end() ? nullptr : it->second;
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
