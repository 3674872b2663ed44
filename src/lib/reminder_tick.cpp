/*
 * Keeps a GLib timer repeating on the default main context; the timer holds a bare pointer, so app
 * must outlive it.
 */
#include "lib/reminder_tick.h"

#include <glib.h>

namespace nysk {

void start_reminder_tick(fw::App& app) {
  g_timeout_add_seconds(
      30,
      [](gpointer data) -> gboolean {
        static_cast<fw::App*>(data)->emit_to("main", "nysk://reminder-tick", nullptr);
        return G_SOURCE_CONTINUE;
      },
      &app);
}

}  // namespace nysk
