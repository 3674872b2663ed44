/*
 * Converts a monitor to JSON, with nested position and size objects for the whole display and
 * again for its work area.
 */
#include "framework/monitor.h"

namespace fw {

Json monitor_json(const Monitor& m) {
  return {{"name", m.name},
          {"position", {{"x", m.x}, {"y", m.y}}},
          {"size", {{"width", m.width}, {"height", m.height}}},
          {"workArea",
           {{"position", {{"x", m.work_x}, {"y", m.work_y}}}, {"size", {{"width", m.work_width}, {"height", m.work_height}}}}},
          {"scaleFactor", m.scale}};
}

}  // namespace fw
