// The parts of a chat session's ports that the agent loop and the rule fallback use.
import type { NetPort } from "./channels";
import type { Draft } from "./draft";
import type { AccountState } from "./routing";

export interface ConfirmAnswer {
  accepted: boolean;
  final?: Draft;
  reason?: string;
}

export interface AskAnswer {
  answered: boolean;
  picked?: string[];
  other?: string;
}

export interface TelemetryPort {
  toolFailure(place: string, error: { name: string; message: string; stack?: string }): void;
  schemaReject(tool: string, field: string, text: string): void;
  badTimeZone?(zone: string, place: string): void;
  staleWrite?(tool: string, method: string): void;
}

/** Repository operations; every one is asynchronous. */
export type RepoPort = Record<string, (...args: never[]) => unknown>;

export interface AssistantPorts {
  net: NetPort;
  accountState: AccountState;
  repo?: RepoPort;
  manage?: (params: Record<string, unknown>, signal?: AbortSignal) => Promise<unknown>;
  confirm?: {
    request(draft: Draft): Promise<ConfirmAnswer>;
    notifyUndoable?(text: string, undo: () => unknown, toolCallId?: string): void;
  };
  ask?: { request(question: string, options: unknown[], multi: boolean): Promise<AskAnswer> };
  telemetry?: TelemetryPort;
  notice?: { say(text: string): void };
  ruleParse?: (text: string) => { draft: Draft | null; error?: string };
  [other: string]: unknown;
}

/** Ports as a tool of one turn sees them, with the turn's text and abort signal applied. */
export interface TurnPorts extends AssistantPorts {
  turn: { text(): string | undefined };
}

export function toErrorRecord(error: unknown): { name: string; message: string; stack?: string } {
  const e = error instanceof Error ? error : new Error(String(error));
  return { name: e.name, message: e.message, stack: e.stack };
}

/** Reports a failure to the tool-failure log; a fault of the log itself is swallowed. */
export function reportFailure(ports: Pick<AssistantPorts, "telemetry">, place: string, error: unknown): void {
  try {
    ports.telemetry?.toolFailure(place, toErrorRecord(error));
  } catch {
    /* the log must never break a turn */
  }
}

export const ABORTED = "Operation aborted";
/** A second turn of a session while its turn runs. */
export const TURN_BUSY = "上一轮还没有结束";

function abortError(): Error {
  const error = new Error(ABORTED);
  error.name = "AbortError";
  return error;
}

/** Resolves `fallback` as soon as the signal aborts, else the promise's answer. */
function untilAborted<T>(promise: Promise<T>, signal: AbortSignal, fallback: T): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => resolve(fallback);
    signal.addEventListener("abort", onAbort, { once: true });
    promise.then(resolve, reject).finally(() => signal.removeEventListener("abort", onAbort));
  });
}

export function turnPorts(ports: AssistantPorts, signal: AbortSignal, text: () => string | undefined): TurnPorts {
  const view: TurnPorts = { ...ports, turn: { text } };
  if (ports.repo) {
    const repo = ports.repo;
    view.repo = new Proxy(repo, {
      get(target, key, receiver) {
        const value = Reflect.get(target, key, receiver);
        if (typeof value !== "function") return value;
        return (...args: never[]) => {
          if (signal.aborted) return Promise.reject(abortError());
          return (value as (...a: never[]) => unknown).apply(target, args);
        };
      },
    });
  }
  if (ports.manage) {
    const manage = ports.manage;
    view.manage = (params, own) => {
      if (signal.aborted) return Promise.reject(abortError());
      return manage(params, own ?? signal);
    };
  }
  if (ports.confirm) {
    const confirm = ports.confirm;
    const stopped: ConfirmAnswer = { accepted: false, reason: "stopped" };
    view.confirm = {
      ...confirm,
      request: (draft) =>
        signal.aborted ? Promise.resolve(stopped) : untilAborted(confirm.request(draft), signal, stopped),
    };
  }
  if (ports.ask) {
    const ask = ports.ask;
    view.ask = {
      request: (q, options, multi) =>
        signal.aborted
          ? Promise.resolve({ answered: false })
          : untilAborted(ask.request(q, options, multi), signal, { answered: false }),
    };
  }
  return view;
}
