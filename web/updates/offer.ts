// The update offer: the version found, how to apply it, whether it was set aside, and the last check.
import { create } from "zustand";
import type { UpdateCheck } from "../shell/platformTypes";

export const UPDATE_EVERY_MS = 21_600_000;
export const UPDATE_RETRY_MS = 300_000;
export const UPDATE_ONLINE_GAP_MS = 1_800_000;
export const UPDATE_FAILED_TOAST = "更新没装上,稍后重试";
export const UPDATE_FAILED_TOAST_MS = 15_000;

export type Found = Exclude<UpdateCheck, string>;

export interface LastCheck {
  at: number;
  result: "failed" | "latest" | "found";
  version?: string;
}

export interface OfferOptions {
  asked?: boolean;
}

export interface UpdateOfferState {
  version: string | null;
  apply: (() => Promise<void>) | null;
  dismissed: boolean;
  lastCheck: LastCheck | null;
  offer(version: string, apply: () => Promise<void>, options?: OfferOptions): void;
  dismiss(): void;
  noteCheck(lastCheck: LastCheck): void;
}

export const useUpdateOffer = create<UpdateOfferState>()((set, get) => ({
  version: null,
  apply: null,
  dismissed: false,
  lastCheck: null,
  offer(version, apply, options) {
    const s = get();
    // The automatic checker finding the version the user set aside keeps the banner hidden.
    if (!options?.asked && s.version === version && s.dismissed) return set({ apply });
    set({ version, apply, dismissed: false });
  },
  dismiss: () => set({ dismissed: true }),
  noteCheck: (lastCheck) => set({ lastCheck }),
}));

export interface CheckHooks {
  onChecked(check: LastCheck): void;
  onFound(result: Found): void;
}

export type UpdateToast = (text: string, icon: "check" | "bell", ttl?: number) => void;

export function updateCheckHooks(options: OfferOptions | undefined, toast: UpdateToast): CheckHooks {
  return {
    onChecked: (check) => useUpdateOffer.getState().noteCheck(check),
    onFound: (result) =>
      useUpdateOffer.getState().offer(
        result.version,
        async () => {
          try {
            await result.apply();
          } catch {
            toast(UPDATE_FAILED_TOAST, "bell", UPDATE_FAILED_TOAST_MS);
          }
        },
        options,
      ),
  };
}

export function classifyUpdateCheck(result: UpdateCheck, at: number, hooks: CheckHooks): "failed" | "latest" | "found" {
  if (result === "unavailable") {
    hooks.onChecked({ at, result: "failed" });
    return "failed";
  }
  if (result === "latest") {
    hooks.onChecked({ at, result: "latest" });
    return "latest";
  }
  hooks.onChecked({ at, result: "found", version: result.version });
  hooks.onFound(result);
  return "found";
}

function hhmm(at: number): string {
  const d = new Date(at);
  return String(d.getHours()).padStart(2, "0") + ":" + String(d.getMinutes()).padStart(2, "0");
}

export function lastCheckLine(last: LastCheck | null): string {
  if (!last) return "";
  const t = hhmm(last.at);
  if (last.result === "failed") return " 上次 " + t + " 没连上,稍后会自己再查。";
  if (last.result === "found") return " 上次 " + t + " 查到了新版本" + (last.version ? " " + last.version : "") + "。";
  return " 上次 " + t + " 查过,已是最新。";
}
