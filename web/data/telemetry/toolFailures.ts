// Local log of the assistant's failed tool calls (for export), the last 50.
import type { KvRepo } from "../kv";

export const TOOL_FAILURES_KEY = "toolFailures";
export const TOOL_FAILURES_KEEP = 50;
export const TOOL_FAILURE_STACK_MAX = 4000;
export const PERSIST_FAILED_TEXT = "[failureLog] 写不进本机缓冲";

export interface ToolFailure {
  at: string;
  tool: string;
  name: string;
  message: string;
  stack?: string;
}

/** Entries with a text `at`, the first of each at|tool|message, sorted by `at`, the last 50. */
export function mergeToolFailures(stored: unknown, added: readonly ToolFailure[]): ToolFailure[] {
  const all = [...(Array.isArray(stored) ? (stored as ToolFailure[]) : []), ...added];
  const seen = new Set<string>();
  const kept: ToolFailure[] = [];
  for (const f of all) {
    if (!f || typeof f.at !== "string") continue;
    const key = f.at + "|" + f.tool + "|" + f.message;
    if (seen.has(key)) continue;
    seen.add(key);
    kept.push(f);
  }
  kept.sort((a, b) => (a.at < b.at ? -1 : a.at > b.at ? 1 : 0));
  return kept.slice(-TOOL_FAILURES_KEEP);
}

export interface ToolFailurePorts {
  getRepo(): Promise<KvRepo>;
  now(): number;
}

export function createToolFailureLog(ports: ToolFailurePorts) {
  let buffer: ToolFailure[] = [];
  let chain: Promise<void> = Promise.resolve();
  let persistErrors = 0;

  /** Chains one merge-and-store; a failure is counted and logged, and rethrown only for `flush`. */
  const writeMerged = (added: readonly ToolFailure[], rethrow: boolean): Promise<void> => {
    const step = chain.then(async () => {
      try {
        const repo = await ports.getRepo();
        await repo.set(TOOL_FAILURES_KEY, mergeToolFailures(await repo.get(TOOL_FAILURES_KEY), added));
      } catch (e) {
        persistErrors++;
        console.error(PERSIST_FAILED_TEXT, e);
        if (rethrow) throw e;
      }
    });
    chain = step.catch(() => {});
    return step;
  };

  return {
    logToolFailure(tool: string, name: string, message: string, stack?: string): Promise<void> {
      const entry: ToolFailure = {
        at: new Date(ports.now()).toISOString(),
        tool,
        name,
        message,
        ...(stack ? { stack: stack.slice(0, TOOL_FAILURE_STACK_MAX) } : {}),
      };
      buffer = [...buffer, entry].slice(-TOOL_FAILURES_KEEP);
      return writeMerged([entry], false);
    },
    async flushToolFailures(): Promise<void> {
      if (buffer.length) await writeMerged(buffer, true);
      else await chain;
    },
    /** Failed writes since start (export diagnostics). */
    persistErrorCount: () => persistErrors,
    buffered: () => [...buffer],
  };
}
