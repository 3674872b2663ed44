/*
 * Finds a window's definition by label, scanning in list order, so the first of any duplicates
 * wins.
 */
#include "framework/context.h"

namespace fw {

const WindowDef* AppContext::window(const std::string& label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

}  // namespace fw
