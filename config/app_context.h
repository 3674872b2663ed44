#pragma once
#include "framework/context.h"

namespace nysk {

// Assembles the application context from the compiled-in configuration. Reads no file.
fw::AppContext build_app_context(const fw::AssetProvider* assets);

}  // namespace nysk
