// Writing every store now: before an export, and before the program quits. The flushes come from
// the subsystem list (web/subsystems.ts); this module only runs them and names the failures.
import type { StoreFlush } from "../shell/subsystem";

export type StoreKey = "app" | "attachments" | "chat" | "focus" | "goals" | "memory" | "schedule" | "toolFailures";

export const STORE_NAMES: Record<StoreKey, string> = {
  app: "偏好设置",
  attachments: "附件",
  chat: "对话",
  focus: "专注记录",
  goals: "目标与习惯",
  memory: "记忆",
  schedule: "日程和待办",
  toolFailures: "出错记录",
};

/** The order failures are reported in. */
export const STORE_ORDER = Object.keys(STORE_NAMES) as StoreKey[];

/** A store's flush entry under its known key and label. */
export function storeFlush(key: StoreKey, run: () => Promise<void>): StoreFlush {
  return { key, label: STORE_NAMES[key], run };
}

/** Starts every flush at once; answers the labels of the stores whose write failed, in order. */
export async function flushStores(flushes: readonly StoreFlush[]): Promise<string[]> {
  const results = await Promise.allSettled(flushes.map((f) => f.run()));
  const failed: string[] = [];
  results.forEach((r, i) => {
    if (r.status === "fulfilled") return;
    console.error("[export] 落盘没成功,这一项导出的可能不是最新的:", flushes[i].key, r.reason);
    failed.push(flushes[i].label);
  });
  return failed;
}
