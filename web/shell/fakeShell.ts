// A stand-in for the shell's internals object in unit tests: records every call and
// delivers emitted events to listeners like the shell's broadcast does.
import type { ShellInternals } from "./internals";

export type Reply = unknown | ((args: unknown) => unknown);

export interface FakeShell extends ShellInternals {
  calls: Array<{ cmd: string; args: unknown }>;
  emitted: Array<{ event: string; payload: unknown }>;
  replies: Map<string, Reply>;
  /** Delivers an event as the shell would. */
  deliver(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  /** When false, emitted events are recorded but not delivered back. */
  loopback: boolean;
}

export function fakeShell(label: "main" | "mini" | "focus" = "main", platform = "linux"): FakeShell {
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const shell: FakeShell = {
    label,
    platform,
    composited: false,
    calls: [],
    emitted: [],
    replies: new Map(),
    loopback: true,
    async invoke<T>(cmd: string, args?: unknown): Promise<T> {
      shell.calls.push({ cmd, args });
      if (!shell.replies.has(cmd)) throw "Command " + cmd + " not found";
      const r = shell.replies.get(cmd);
      return (typeof r === "function" ? await (r as (a: unknown) => unknown)(args) : r) as T;
    },
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => set!.delete(handler);
    },
    async emit(event, payload) {
      shell.emitted.push({ event, payload });
      if (shell.loopback) queueMicrotask(() => shell.deliver(event, payload));
    },
    async emitTo(_label, event, payload) {
      shell.emitted.push({ event, payload });
    },
    deliver(event, payload) {
      for (const h of [...(listeners.get(event) ?? [])]) h(JSON.parse(JSON.stringify(payload ?? null)));
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
  return shell;
}

export const cmds = (shell: FakeShell) => shell.calls.map((c) => c.cmd);
