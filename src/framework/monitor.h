#pragma once
// A display's geometry in physical pixels.
#include <string>

#include "framework/json.h"

namespace fw {

struct Monitor {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;  // physical pixels
  int work_x = 0, work_y = 0, work_width = 0, work_height = 0;
  double scale = 1.0;
};

Json monitor_json(const Monitor& m);

}  // namespace fw
