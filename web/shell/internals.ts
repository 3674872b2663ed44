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
