// Anonymous usage events and scrubbed crash reports, queued in local storage and sent to the
// cloud service unless the user turned them off on this device.
import { settingsCloudBase, type TokenStorage } from "../cloud/account";
import { messageLabel, scrubStack } from "./scrub";

export const TELEMETRY_OFF_KEY = "nysk_telemetry_off";
export const ANON_ID_KEY = "nysk_anon_id";
export const QUEUE_KEY = "nysk_track_queue";
export const QUEUE_KEEP = 200;
export const SEND_BATCH = 100;
export const FIRST_FLUSH_MS = 10_000;
export const FLUSH_EVERY_MS = 60_000;
export const CRASH_GAP_MS = 5_000;

export interface TelemetryEvent {
  name: string;
  ts: number;
  props?: Record<string, unknown>;
}

export interface CrashReport {
  kind: "crash" | "ai_error";
  message: string;
  stack?: string;
  version: string;
  ts: number;
}

export interface TelemetryOptions {
  base?: () => string;
  storage?: () => TokenStorage;
  fetch?: typeof fetch;
  now?: () => number;
  version?: string;
  setTimer?: (fn: () => void, ms: number) => unknown;
}

export const appVersion = (): string => (typeof __APP_VERSION__ === "string" ? __APP_VERSION__ : "0.3.15");

const noStorage: TokenStorage = { getItem: () => null, setItem: () => {}, removeItem: () => {} };
const pageStorage = (): TokenStorage => {
  try {
    return globalThis.localStorage ?? noStorage;
  } catch {
    return noStorage;
  }
};

export type Telemetry = ReturnType<typeof createTelemetry>;

export function createTelemetry(options: TelemetryOptions = {}) {
  const base = () => (options.base ?? settingsCloudBase)().replace(/\/+$/, "");
  const now = options.now ?? (() => Date.now());
  const version = options.version ?? appVersion();
  const setTimer = options.setTimer ?? ((fn: () => void, ms: number) => setTimeout(fn, ms));
  const doFetch: typeof fetch = (...args) => (options.fetch ?? globalThis.fetch)(...args);
  let flushScheduled = false;
  let lastCrashAt: number | null = null;

  // Every storage access swallows its error; a failed read counts as absent.
  const read = (key: string): string | null => {
    try {
      return (options.storage ?? pageStorage)().getItem(key);
    } catch {
      return null;
    }
  };
  const write = (key: string, value: string | null): void => {
    try {
      const s = (options.storage ?? pageStorage)();
      if (value === null) s.removeItem(key);
      else s.setItem(key, value);
    } catch {
      /* a full or denied storage loses the value */
    }
  };

  const readQueue = (): TelemetryEvent[] => {
    try {
      const value: unknown = JSON.parse(read(QUEUE_KEY) ?? "[]");
      return Array.isArray(value) ? (value as TelemetryEvent[]) : [];
    } catch {
      return [];
    }
  };
  const writeQueue = (events: TelemetryEvent[]) =>
    write(QUEUE_KEY, events.length ? JSON.stringify(events.slice(-QUEUE_KEEP)) : null);

  const enabled = () => read(TELEMETRY_OFF_KEY) !== "1";

  const anonId = (): string => {
    const kept = read(ANON_ID_KEY);
    if (kept) return kept;
    const id = Math.random().toString(36).slice(2) + now().toString(36);
    write(ANON_ID_KEY, id);
    return id;
  };

  const post = async (path: string, body: unknown): Promise<void> => {
    const response = await doFetch(base() + path, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify(body),
      keepalive: true,
    });
    await response.body?.cancel().catch(() => {});
    if (!response.ok) throw new Error("HTTP_" + response.status);
  };

  async function flushTelemetry(): Promise<void> {
    flushScheduled = false;
    if (!base() || !enabled()) return;
    const queue = readQueue();
    if (!queue.length) return;
    // Only one batch goes per send; the events after it wait for the next flush.
    const batch = queue.slice(0, SEND_BATCH);
    writeQueue(queue.slice(SEND_BATCH));
    try {
      await post("/v1/telemetry/events", { anonId: anonId(), version, events: batch });
    } catch {
      writeQueue([...batch, ...readQueue()]);
    }
  }

  function track(name: string, props?: Record<string, unknown>): void {
    if (!enabled()) return;
    const event: TelemetryEvent = { name, ts: now(), ...(props ? { props } : {}) };
    writeQueue([...readQueue(), event]);
    if (flushScheduled) return;
    flushScheduled = true;
    setTimer(() => void flushTelemetry(), FIRST_FLUSH_MS);
  }

  function setTelemetryEnabled(on: boolean): void {
    if (on) {
      write(TELEMETRY_OFF_KEY, null);
      return;
    }
    write(TELEMETRY_OFF_KEY, "1");
    write(ANON_ID_KEY, null);
    write(QUEUE_KEY, null);
  }

  async function reportCrash(kind: CrashReport["kind"], message: string, stack?: string): Promise<void> {
    if (!base() || !enabled()) return;
    const t = now();
    if (lastCrashAt !== null && t - lastCrashAt < CRASH_GAP_MS) return;
    lastCrashAt = t;
    const frames = scrubStack(stack);
    const report: CrashReport = {
      kind,
      message: messageLabel(message),
      ...(frames ? { stack: frames } : {}),
      version,
      ts: t,
    };
    try {
      await post("/v1/telemetry/crash", report);
    } catch {
      /* silent */
    }
  }

  const reportAiError = (message: string, channel = "cloud") => reportCrash("ai_error", "[" + channel + "] " + message);

  /** Main window: window errors and unhandled rejections become crash reports. */
  function installCrashReporting(target: Window = window): () => void {
    const onError = (e: ErrorEvent) => {
      const err = e.error as Error | undefined;
      void reportCrash("crash", err?.message || "window.onerror", err?.stack);
    };
    const onRejection = (e: PromiseRejectionEvent) => {
      const reason = e.reason as { message?: unknown; stack?: unknown } | undefined;
      const message =
        typeof reason?.message === "string" && reason.message
          ? reason.message
          : reason !== undefined && reason !== null
            ? String(reason)
            : "unhandledrejection";
      void reportCrash(
        "crash",
        message || "unhandledrejection",
        typeof reason?.stack === "string" ? reason.stack : undefined,
      );
    };
    target.addEventListener("error", onError);
    target.addEventListener("unhandledrejection", onRejection);
    return () => {
      target.removeEventListener("error", onError);
      target.removeEventListener("unhandledrejection", onRejection);
    };
  }

  /** Main window: a flush every 60 s and whenever the page is hidden. */
  function startTelemetryFlushing(doc: Document = document): () => void {
    const every = setInterval(() => void flushTelemetry(), FLUSH_EVERY_MS);
    const onHide = () => {
      if (doc.visibilityState === "hidden") void flushTelemetry();
    };
    doc.addEventListener("visibilitychange", onHide);
    return () => {
      clearInterval(every);
      doc.removeEventListener("visibilitychange", onHide);
    };
  }

  return {
    telemetryEnabled: enabled,
    setTelemetryEnabled,
    track,
    flushTelemetry,
    reportCrash,
    reportAiError,
    installCrashReporting,
    startTelemetryFlushing,
    /** The events waiting to be sent (diagnostics and tests). */
    queued: readQueue,
  };
}

export const telemetry = createTelemetry();
export const { track, flushTelemetry, reportCrash, reportAiError, telemetryEnabled, setTelemetryEnabled } = telemetry;
