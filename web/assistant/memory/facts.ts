// Memory facts: the record, the category guess and the fading of worries.
import { createIdCounter } from "../../planner/ids";

export type MemoryCategory = "profile" | "people" | "worry";
export type MemorySourceKind = "observed" | "said";

export interface MemoryFact {
  id: string;
  text: string;
  createdAt: string;
  category?: MemoryCategory;
  source?: { kind: MemorySourceKind; at: string };
}

export const CATEGORY_LABELS: Record<MemoryCategory, string> = {
  profile: "称呼与作息",
  people: "在意的人和事",
  worry: "近期烦恼",
};
export const WORRY_HINT = "30 天后自动淡出";
export const FACT_MAX_CHARS = 200;
export const WORRY_DAYS = 30;
const DAY_MS = 86_400_000;

const PROFILE = /叫我|称呼|作息|几点(睡|起)|习惯|喜欢被/;
const WORRY = /担心|焦虑|压力|烦|难受|撑不住|愁/;

export function guessCategory(text: string): MemoryCategory {
  if (PROFILE.test(text)) return "profile";
  if (WORRY.test(text)) return "worry";
  return "people";
}

export function categoryOf(fact: Pick<MemoryFact, "category">): MemoryCategory {
  return fact.category ?? "people";
}

/** Days a worry has left before it fades; other facts never fade. */
export function remainingDays(fact: MemoryFact, now: number = Date.now()): number | undefined {
  if (categoryOf(fact) !== "worry") return undefined;
  const age = (now - Date.parse(fact.createdAt)) / DAY_MS;
  if (!Number.isFinite(age)) return undefined;
  return Math.max(0, Math.ceil(WORRY_DAYS - age));
}

export function faded(fact: MemoryFact, now: number = Date.now()): boolean {
  return remainingDays(fact, now) === 0;
}

export function cutFact(text: string): string {
  return text.trim().slice(0, FACT_MAX_CHARS);
}

/** Memory ids ("m" + counter), moved past the highest stored id when the store loads. */
export const memoryIds = createIdCounter(["m"]);
