// Window-kind tests, product constants and the focus window's per-device state.
import { readLocal, writeLocal } from "../data/localKeys";

export const APP_NAME_CN = "栖禾";
export const APP_SLUG = "jyx";

export type WindowKind = "main" | "mini" | "focus";

/** Window kind from a URL hash: "#/focus-mini…" focus, "#/mini…" mini, anything else main. */
export function resolveWindowKind(hash: string): WindowKind {
  if (hash.startsWith("#/focus-mini")) return "focus";
  if (hash.startsWith("#/mini")) return "mini";
  return "main";
}

function currentHash(): string {
  return typeof location === "undefined" ? "" : location.hash;
}

export const isMiniWindow = (): boolean => resolveWindowKind(currentHash()) === "mini";
export const isFocusMiniWindow = (): boolean => resolveWindowKind(currentHash()) === "focus";
export const isMainWindow = (): boolean => resolveWindowKind(currentHash()) === "main";

export const FOCUS_MINI_OPEN_KEY = "nysk:focusMiniOpen";
export const FOCUS_MINI_PINNED_KEY = "nysk:focusMiniPinned";
export const FOCUS_MINI_POS_KEY = "nysk:focusMiniPos";

export const FOCUS_MINI_CMDS = [
  "hello",
  "start",
  "pause",
  "resume",
  "stop",
  "undo-stop",
  "expand",
  "closed",
] as const;
export type FocusMiniCmd = (typeof FOCUS_MINI_CMDS)[number];

export function isFocusMiniCmd(value: unknown): value is FocusMiniCmd {
  return typeof value === "string" && (FOCUS_MINI_CMDS as readonly string[]).includes(value);
}

export interface Point {
  x: number;
  y: number;
}


export const isFocusMiniOpen = (): boolean => readLocal(FOCUS_MINI_OPEN_KEY) === "1";
export const setFocusMiniOpen = (open: boolean): void => writeLocal(FOCUS_MINI_OPEN_KEY, open ? "1" : "0");
export const isFocusMiniPinned = (): boolean => readLocal(FOCUS_MINI_PINNED_KEY) !== "0";
export const setFocusMiniPinned = (pinned: boolean): void =>
  writeLocal(FOCUS_MINI_PINNED_KEY, pinned ? "1" : "0");

export function loadFocusMiniPos(): Point | null {
  const raw = readLocal(FOCUS_MINI_POS_KEY);
  if (raw == null) return null;
  try {
    const v = JSON.parse(raw) as { x?: unknown; y?: unknown } | null;
    if (!v || typeof v.x !== "number" || typeof v.y !== "number") return null;
    if (!Number.isFinite(v.x) || !Number.isFinite(v.y)) return null;
    return { x: v.x, y: v.y };
  } catch {
    return null;
  }
}

export function saveFocusMiniPos(pos: Point): void {
  writeLocal(FOCUS_MINI_POS_KEY, JSON.stringify({ x: Math.round(pos.x), y: Math.round(pos.y) }));
}
