import { describe, expect, it, vi } from "vitest";
import type { LocalAiStatus } from "../../shell/platformTypes";
import { createLocalAiReadiness, createLocalAiStore, type LocalAiPort } from "./readiness";

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setup(status: Partial<LocalAiStatus> = {}) {
  const state: LocalAiStatus = { runtime_ready: true, model_ready: true, running: false, base_url: "", ...status };
  let progress: ((stage: string, percent: number) => void) | null = null;
  const port = {
    status: vi.fn(async () => ({ ...state })),
    start: vi.fn(async () => {
      state.running = true;
      return "http://127.0.0.1:18081";
    }),
    stop: vi.fn(async () => {}),
    install: vi.fn(async () => {}),
    onProgress: vi.fn((cb: (stage: string, percent: number) => void) => {
      progress = cb;
      return () => {
        progress = null;
      };
    }),
  } satisfies LocalAiPort;
  const toasts: [string, string][] = [];
  const store = createLocalAiStore();
  const r = createLocalAiReadiness(
    store,
    () => port,
    (text, icon) => toasts.push([text, icon]),
  );
  return {
    state,
    port,
    store,
    r,
    toasts,
    emit: (s: string, p: number) => progress?.(s, p),
    subscribed: () => !!progress,
  };
}

describe("local model readiness", () => {
  it("refresh sets ready from both flags; an adapter failure counts as not installed", async () => {
    const { r, store, port, state } = setup({ model_ready: false });
    expect(await r.refreshReadiness()).toBe(false);
    state.model_ready = true;
    expect(await r.refreshReadiness()).toBe(true);
    expect(store.getState().ready).toBe(true);
    port.status.mockRejectedValueOnce("状态锁失败");
    expect(await r.refreshReadiness()).toBe(false);
    expect(store.getState().ready).toBe(false);
  });

  it("with only the model installed answers none without starting", async () => {
    const { r, port } = setup({ runtime_ready: false });
    expect(await r.localAiBaseUrl()).toBeNull();
    expect(port.start).not.toHaveBeenCalled();
  });

  it("callers at the same moment share one start; the address is cached while the server runs", async () => {
    const { r, port, state } = setup();
    const gate = deferred<string>();
    port.start.mockImplementationOnce(() => gate.promise);
    const a = r.localAiBaseUrl();
    const b = r.localAiBaseUrl();
    await vi.waitFor(() => expect(port.start).toHaveBeenCalledTimes(1));
    state.running = true;
    gate.resolve("http://127.0.0.1:18081");
    expect(await Promise.all([a, b])).toEqual(["http://127.0.0.1:18081", "http://127.0.0.1:18081"]);
    expect(await r.localAiBaseUrl()).toBe("http://127.0.0.1:18081");
    expect(port.start).toHaveBeenCalledTimes(1);

    // The server went away: the cached address is dropped and a new start follows.
    state.running = false;
    expect(await r.localAiBaseUrl()).toBe("http://127.0.0.1:18081");
    expect(port.start).toHaveBeenCalledTimes(2);
  });

  it("a failed start answers none, is not cached, and the next turn tries again", async () => {
    const { r, port } = setup();
    port.start.mockRejectedValueOnce("离线引擎启动超时");
    expect(await r.localAiBaseUrl()).toBeNull();
    expect(await r.localAiBaseUrl()).toBe("http://127.0.0.1:18081");
    expect(port.start).toHaveBeenCalledTimes(2);
  });

  it("an explicitly dropped address is fetched again", async () => {
    const { r, port } = setup();
    await r.localAiBaseUrl();
    r.dropLocalAiAddress();
    await r.localAiBaseUrl();
    expect(port.start).toHaveBeenCalledTimes(2);
  });

  it("one shared install with progress, ready and the success toast", async () => {
    const { r, port, store, toasts, emit, subscribed } = setup({ runtime_ready: false, model_ready: false });
    const gate = deferred<void>();
    port.install.mockImplementationOnce(() => gate.promise);
    const a = r.installLocalAi();
    const b = r.installLocalAi();
    expect(store.getState()).toMatchObject({ busy: true, pct: 0, stage: "" });
    await vi.waitFor(() => expect(port.install).toHaveBeenCalledTimes(1));
    emit("runtime", 42);
    expect(store.getState()).toMatchObject({ pct: 42, stage: "runtime" });
    emit("done", 100);
    gate.resolve();
    expect(await Promise.all([a, b])).toEqual([true, true]);
    expect(port.install).toHaveBeenCalledTimes(1);
    expect(store.getState()).toMatchObject({ ready: true, busy: false, pct: 100, stage: "done" });
    expect(subscribed()).toBe(false);
    expect(toasts).toEqual([["离线 AI 组件已就绪,断网也能聊了", "check"]]);
  });

  it("a failed install shows the download error once and leaves busy false", async () => {
    const { r, port, store, toasts } = setup();
    port.install.mockRejectedValueOnce("下载失败: HTTP 404 Not Found");
    expect(await r.installLocalAi()).toBe(false);
    expect(store.getState().busy).toBe(false);
    expect(toasts).toEqual([["离线组件下载失败:下载失败: HTTP 404 Not Found(已下载的部分会保留,重试可续传)", "bell"]]);
    port.install.mockRejectedValueOnce(new Error(""));
    await r.installLocalAi();
    expect(toasts[1][0]).toBe("离线组件下载失败:请稍后重试(已下载的部分会保留,重试可续传)");
    expect(port.install).toHaveBeenCalledTimes(2);
  });
});
