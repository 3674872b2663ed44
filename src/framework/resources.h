#pragma once
// Objects handed to a page by id (e.g. a found update), each with its type; one table per window.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>

namespace fw {

class ResourceTable {
 public:
  template <class T>
  uint32_t add(std::shared_ptr<T> resource) {
    return insert(typeid(T), std::move(resource), false);
  }
  // Adds `resource` and closes every other resource of its type: the page holds only the latest.
  template <class T>
  uint32_t add_replacing(std::shared_ptr<T> resource) {
    return insert(typeid(T), std::move(resource), true);
  }
  // The resource under `rid` when it is a T, else nullptr.
  template <class T>
  std::shared_ptr<T> get(uint32_t rid) const {
    return std::static_pointer_cast<T>(find(rid, typeid(T)));
  }
  bool contains(uint32_t rid) const;
  bool close(uint32_t rid);
  size_t size() const;

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> object;
  };
  uint32_t insert(std::type_index type, std::shared_ptr<void> object, bool replacing);
  std::shared_ptr<void> find(uint32_t rid, std::type_index type) const;

  mutable std::mutex mu_;
  uint32_t next_ = 1;
  std::map<uint32_t, Entry> items_;
};

}  // namespace fw
