// What every manage target shares: the stores it works on, its answers, paging, stripping and saving.
import type { AppState } from "../../../data/prefs";
import type { AttachmentsState } from "../../../attachments/store";
import type { FocusState } from "../../../focus/focusStore";
import type { GoalsState } from "../../../planner/goalsStore";
import type { RemindersState } from "../../../planner/reminders/store";
import type { ScheduleState } from "../../../planner/scheduleStore";
import type { ChatState } from "../../chat/chatStore";
import type { CardKind, CardNote, UndoDescriptor } from "../results";

/** The stores the executor works on, with their saves. */
export interface ManageStores {
  schedule(): ScheduleState;
  goals(): GoalsState;
  prefs(): AppState;
  reminders(): RemindersState;
  focus(): FocusState;
  chat(): ChatState;
  attachments(): AttachmentsState;
  /** Loads the attachment list when it has not been read yet. */
  loadAttachments(): Promise<void>;
  save: Record<SaveName, () => Promise<void>>;
  capabilities(): { autostart?: boolean; hotkey?: boolean; mini?: boolean };
  openFocusMini?(): Promise<void>;
  /** The tool-failure log. */
  logFailure(place: string, error: { name: string; message: string; stack?: string }): void;
  now(): number;
  timeZone(): string | undefined;
}

export type SaveName =
  | "schedule"
  | "goals"
  | "planner"
  | "prefs"
  | "reminderRules"
  | "reminderPause"
  | "reminders"
  | "focus"
  | "chat"
  | "attachments";

export type Params = Record<string, unknown>;

export interface ManageReceipt {
  ok: true;
  kind: CardKind;
  action: string;
  title: string;
  data: unknown;
  sub?: string;
  time?: string;
  notes?: CardNote[];
  changes?: { field: string; from: string; to: string }[];
  items?: unknown[];
  undo?: UndoDescriptor;
}

export interface ManageFailure {
  ok: false;
  message: string;
}

export type ManageAnswer = ManageReceipt | ManageFailure;

/** One call's view: its parameters, the stores, whether private items show, and its signal. */
export interface Call {
  p: Params;
  stores: ManageStores;
  seesPrivate: boolean;
  signal?: AbortSignal;
  /** Saves the touched stores after a change; a failed save turns the answer into the persist failure. */
  saved(answer: ManageReceipt, ...names: SaveName[]): Promise<ManageAnswer>;
}

export const fail = (message: string): ManageFailure => ({ ok: false, message });

export const STOPPED = "已停止，这次没有执行";
export const PERSIST_FAILED = "界面中的修改已经发生，但保存失败。不要重复创建；请先重试保存或导出本机数据。";

export const str = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);
export const given = (v: unknown): boolean => v !== undefined && v !== null;

const STRIPPED = new Set(["source", "activity"]);

/** A copy of the data with `source` and `activity` removed from every object at any depth. */
export function stripData(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(stripData);
  if (value && typeof value === "object") {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) if (!STRIPPED.has(k)) out[k] = stripData(v);
    return out;
  }
  return value;
}

export interface Page<T> {
  items: T[];
  total: number;
  nextOffset: number | null;
}

/** The page of a list that `offset` and `limit` ask for (limit clamped to 1-100, default 50). */
export function pageOf<T>(list: readonly T[], p: Params, maxLimit = 100): Page<T> {
  const rawOffset = typeof p.offset === "number" && Number.isFinite(p.offset) ? Math.floor(p.offset) : 0;
  const offset = Math.max(0, rawOffset);
  const rawLimit = typeof p.limit === "number" && Number.isFinite(p.limit) ? Math.floor(p.limit) : 50;
  const limit = Math.min(maxLimit, Math.max(1, rawLimit));
  const items = list.slice(offset, offset + limit);
  const end = offset + items.length;
  return { items, total: list.length, nextOffset: end < list.length ? end : null };
}

/** Text cut to 40 characters plus "…", "(空)" when empty. */
export function cut40(text: string | undefined): string {
  if (!text) return "(空)";
  const chars = [...text];
  return chars.length > 40 ? chars.slice(0, 40).join("") + "…" : text;
}

export const change = (field: string, from: string, to: string) => ({ field, from, to });
