// The front end's view of the offline components: installed or not, the install's progress,
// and the local server's address once started. One start and one install at a time, shared.
import { create } from "zustand";
import type { LocalAiStatus, Platform } from "../../shell/platformTypes";

export type LocalAiPort = Platform["localAi"];
export type LocalAiToast = (text: string, icon: "check" | "bell") => void;

export const LOCAL_AI_SIZE_NOTE = "约 700 MB";
export const INSTALL_DONE_TEXT = "离线 AI 组件已就绪,断网也能聊了";

export function installFailedText(error: unknown): string {
  const message = typeof error === "string" ? error : error instanceof Error ? error.message : "";
  return "离线组件下载失败:" + (message || "请稍后重试") + "(已下载的部分会保留,重试可续传)";
}

export interface LocalAiState {
  ready: boolean;
  busy: boolean;
  pct: number;
  stage: string;
  setReady(flag: boolean): void;
  setProgress(pct: number, stage: string): void;
  setBusy(flag: boolean): void;
}

export function createLocalAiStore() {
  return create<LocalAiState>()((set) => ({
    ready: false,
    busy: false,
    pct: -1,
    stage: "",
    setReady: (ready) => set({ ready }),
    setProgress: (pct, stage) => set({ pct, stage }),
    setBusy: (busy) => set({ busy }),
  }));
}

export type LocalAiStore = ReturnType<typeof createLocalAiStore>;

const NOT_READY: LocalAiStatus = { runtime_ready: false, model_ready: false, running: false, base_url: "" };

export interface LocalAiReadiness {
  /** Asks the shell; updates `ready` and answers it. */
  refreshReadiness(): Promise<boolean>;
  /** The local server's address, starting it when needed; null when it cannot be had. */
  localAiBaseUrl(): Promise<string | null>;
  /** Forgets the cached address (the server stopped answering). */
  dropLocalAiAddress(): void;
  /** Downloads the components; true once both are in place. */
  installLocalAi(): Promise<boolean>;
}

export function createLocalAiReadiness(
  store: LocalAiStore,
  port: () => LocalAiPort,
  toast: LocalAiToast,
): LocalAiReadiness {
  let address = "";
  let starting: Promise<string | null> | null = null;
  let installing: Promise<boolean> | null = null;

  async function status(): Promise<LocalAiStatus> {
    try {
      return await port().status();
    } catch {
      return NOT_READY;
    }
  }

  async function refreshReadiness(): Promise<boolean> {
    const s = await status();
    const ready = s.runtime_ready === true && s.model_ready === true;
    store.getState().setReady(ready);
    return ready;
  }

  async function start(): Promise<string | null> {
    const s = await status();
    const ready = s.runtime_ready === true && s.model_ready === true;
    store.getState().setReady(ready);
    // A cached address holds only while the server still runs.
    if (address && s.running) return address;
    address = "";
    if (!ready) return null;
    try {
      const url = await port().start();
      if (typeof url !== "string" || !url) return null;
      address = url;
      return url;
    } catch {
      return null;
    }
  }

  function localAiBaseUrl(): Promise<string | null> {
    if (starting) return starting;
    starting = start().finally(() => {
      starting = null;
    });
    return starting;
  }

  async function install(): Promise<boolean> {
    const s = store.getState();
    s.setBusy(true);
    s.setProgress(0, "");
    let unsubscribe: (() => void) | undefined;
    try {
      unsubscribe = port().onProgress((stage, percent) => store.getState().setProgress(percent, stage));
      await port().install();
      store.getState().setReady(true);
      toast(INSTALL_DONE_TEXT, "check");
      return true;
    } catch (e) {
      toast(installFailedText(e), "bell");
      return false;
    } finally {
      unsubscribe?.();
      store.getState().setBusy(false);
    }
  }

  function installLocalAi(): Promise<boolean> {
    if (installing) return installing;
    installing = install().finally(() => {
      installing = null;
    });
    return installing;
  }

  return {
    refreshReadiness,
    localAiBaseUrl,
    dropLocalAiAddress: () => {
      address = "";
    },
    installLocalAi,
  };
}
