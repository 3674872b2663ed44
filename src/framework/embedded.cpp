/*
 * Finds compiled-in files by binary search and hands out resource text as a view of the table's
 * bytes, without copying.
 */
#include "framework/embedded.h"

#include <algorithm>

namespace fw {

const EmbeddedEntry* EmbeddedTable::find(std::string_view key) const {
  const EmbeddedEntry* end = entries + count;
  // Entries must be sorted by key in byte order, or the search can miss keys that are present.
  const EmbeddedEntry* it =
      std::lower_bound(entries, end, key, [](const EmbeddedEntry& e, std::string_view k) { return e.key < k; });
  if (it == end || it->key != key || it->data == nullptr) return nullptr;
  return it;
}

std::string_view resource_text(std::string_view key) {
  const EmbeddedEntry* e = nysk_resources_table().find(key);
  if (!e) return {};
  return {reinterpret_cast<const char*>(e->data), e->size};
}

}  // namespace fw
