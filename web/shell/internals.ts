// The object the desktop shell injects into its own pages at document start.
// Its presence is how the front end knows it runs inside the shell.
export const INTERNALS_NAME = "__NYSK__";

export interface InvokeOptions {
  /** Extra request headers, e.g. `x-id` for attachment writes. */
  headers?: Record<string, string>;
}

export interface ShellInternals {
  /** Window label guessed from the page address; the shell itself never trusts it. */
  readonly label: "main" | "mini" | "focus";
  /** Operating-system platform name, e.g. "linux". */
  readonly platform: string;
  /** Whether the page is composited; without compositing it paints on the thread that runs its scripts. */
  readonly composited: boolean;
  /**
   * Calls a native command or a plugin command ("plugin:<service>|<command>").
   * `args` is a JSON object, or raw bytes (ArrayBuffer / typed array) for raw-body commands.
   * Resolves with the JSON reply, or an ArrayBuffer for raw-bytes replies;
   * rejects with the shell's error text (a string).
   */
  invoke<T = unknown>(cmd: string, args?: unknown, options?: InvokeOptions): Promise<T>;
  /** Subscribes to an event ("nysk://…" or a window event); returns an unsubscribe function. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
  /** Emits an event to every window and the shell. */
  emit(event: string, payload?: unknown): Promise<void>;
  /** Emits an event to one window. */
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
}

export function shellInternals(): ShellInternals | undefined {
  return (globalThis as Record<string, unknown>)[INTERNALS_NAME] as ShellInternals | undefined;
}

/*
 * Plugin commands the shell answers (arguments are JSON objects; pixels are physical):
 *   plugin:event|emit {event, payload}            plugin:event|emit_to {target, event, payload}
 *   plugin:window|show|hide|set_focus|unminimize|start_dragging {label}
 *   plugin:window|set_position {label, x, y}      plugin:window|set_always_on_top {label, value}
 *   plugin:window|is_minimized|is_visible|is_focused {label} -> bool
 *   plugin:window|outer_size {label} -> {width, height}
 *   plugin:window|outer_position {label} -> {x, y}
 *   plugin:window|available_monitors -> Monitor[]  plugin:window|primary_monitor -> Monitor | null
 *     Monitor = {name, position:{x,y}, size:{width,height}, workArea:{position:{x,y}, size:{width,height}}, scaleFactor}
 *   plugin:app|version -> text
 *   plugin:notification|is_permission_granted -> bool, request_permission -> "granted"|"denied",
 *   plugin:notification|notify {title, body, extra?}
 *   plugin:autostart|enable|disable, is_enabled -> bool
 *   plugin:global-shortcut|register|unregister {shortcuts: string[]}, unregister_all, is_registered {shortcut} -> bool
 *   plugin:opener|open_url {url}                  plugin:process|restart
 *   plugin:sql|load {db} -> db; execute {db, query, values} -> [rowsAffected, lastInsertId];
 *   plugin:sql|select {db, query, values} -> rows as objects; close {db}
 *   plugin:resources|close {rid}
 *
 * Events of the shell's own beyond the program's documented ones:
 *   "nysk://reminder-tick" (to main, every 30 s, so reminders keep time while main is hidden);
 *   "nysk://quit-ready" (from main, after every store has flushed; the shell then exits).
 *
 * Events the shell sends only to the window concerned:
 *   "window:focus-changed" payload boolean; "window:moved" payload {x, y};
 *   "global-shortcut" payload {shortcut, state: "Pressed" | "Released"}.
 */
