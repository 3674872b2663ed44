#pragma once
// Objects handed to a page by id (e.g. a found update); one table per window.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace fw {

class ResourceTable {
 public:
  uint32_t add(std::shared_ptr<void> resource);
  std::shared_ptr<void> get(uint32_t rid) const;
  bool close(uint32_t rid);
  size_t size() const;

 private:
  mutable std::mutex mu_;
  uint32_t next_ = 1;
  std::map<uint32_t, std::shared_ptr<void>> items_;
};

}  // namespace fw
