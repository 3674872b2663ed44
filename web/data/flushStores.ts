// Writing every store now: before an export, and before the program quits.
import { flushGoals } from "../planner/goalsStore";
import { flushSchedule } from "../planner/scheduleStore";
import { flushApp } from "./prefs";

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

// A store that is not part of this page has nothing to write.
const nothingToWrite = async () => {};

/** Each store's flush; a store sets its own entry when it is part of the page. */
export const STORE_FLUSHES: Record<StoreKey, () => Promise<void>> = {
  app: flushApp,
  attachments: nothingToWrite,
  chat: nothingToWrite,
  focus: nothingToWrite,
  goals: flushGoals,
  memory: nothingToWrite,
  schedule: flushSchedule,
  toolFailures: nothingToWrite,
};

const ORDER = Object.keys(STORE_NAMES) as StoreKey[];

/** Starts every flush at once; answers the labels of the stores whose write failed, in order. */
export async function flushStores(): Promise<string[]> {
  const results = await Promise.allSettled(ORDER.map((k) => STORE_FLUSHES[k]()));
  const failed: string[] = [];
  results.forEach((r, i) => {
    if (r.status === "fulfilled") return;
    console.error("[export] 落盘没成功,这一项导出的可能不是最新的:", ORDER[i], r.reason);
    failed.push(STORE_NAMES[ORDER[i]]);
  });
  return failed;
}
