// The planner page's layout by window width: where the detail and chat columns go and how wide.

export const DETAIL_DEFAULT = 310;
export const DETAIL_MIN = 240;
export const DETAIL_MAX = 560;
export const CHAT_FIRST_DEFAULT = 356;
export const CHAT_RESET = 340;
export const CHAT_MIN = 320;
export const CHAT_MAX = 560;
export const CONTENT_KEEP = 380;
export const RAIL_WIDTH = 68;
export const SPLITTER_WIDTH = 8;
export const SPLITTER_STEP = 16;
export const NO_WINDOW_WIDTH = 1500;

export const CHAT_WIDTH_KEY = "nysk:chatWidth";
export const DETAIL_WIDTH_KEY = "nysk:detailWidth";

export type LayoutMode = "column" | "overlay" | "page";
export type Pane = "list" | "line" | "cal";
export type Scale = "day" | "week" | "month";

export function layoutMode(width: number): LayoutMode {
  if (width >= 1200) return "column";
  if (width >= 1100) return "overlay";
  return "page";
}

export function chatColumnExists(width: number): boolean {
  return width >= 760;
}

export function chatCollapsed(width: number, override: boolean | null): boolean {
  return override ?? width < 1100;
}

/** The detail column shows in column mode only: with a selection, on the list, or on the day timeline. */
export function detailColumnShown(mode: LayoutMode, selected: boolean, pane: Pane, scale: Scale): boolean {
  return mode === "column" && (selected || pane === "list" || (pane === "line" && scale === "day"));
}

export function detailColumnWidth(stored: number, width: number, chatReserve: number): number {
  return Math.round(
    Math.max(
      DETAIL_MIN,
      Math.min(stored, DETAIL_MAX, width - RAIL_WIDTH - SPLITTER_WIDTH - CONTENT_KEEP - chatReserve),
    ),
  );
}

export function chatColumnWidth(stored: number, width: number, detail: number): number {
  const room = width - RAIL_WIDTH - (detail > 0 ? SPLITTER_WIDTH : 0) - detail - CONTENT_KEEP;
  return Math.round(Math.min(Math.max(stored, CHAT_MIN), Math.min(CHAT_MAX, Math.max(CHAT_MIN, room))));
}

/** A stored width: a positive finite number, else the fallback (absent, 0, negative, NaN, text). */
export function storedWidth(raw: string | null | undefined, fallback: number): number {
  if (raw == null || raw.trim() === "") return fallback;
  const n = Number(raw);
  return Number.isFinite(n) && n > 0 ? n : fallback;
}

export function readWidth(
  key: string,
  fallback: number,
  storage: Pick<Storage, "getItem"> | undefined = safeStorage(),
): number {
  try {
    return storedWidth(storage?.getItem(key), fallback);
  } catch {
    return fallback;
  }
}

export function writeWidth(
  key: string,
  value: number,
  storage: Pick<Storage, "setItem"> | undefined = safeStorage(),
): void {
  try {
    storage?.setItem(key, String(Math.round(value)));
  } catch {
    /* storage unavailable: the width lives for this view only */
  }
}

function safeStorage(): Storage | undefined {
  try {
    return typeof localStorage === "undefined" ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

export type SplitterDelta = number | "reset";

/** The new stored width after a splitter step; the column lies right of its splitter. */
export function splitDetail(stored: number, delta: SplitterDelta, width: number, chatReserve: number): number {
  if (delta === "reset") return detailColumnWidth(DETAIL_DEFAULT, width, chatReserve);
  return detailColumnWidth(detailColumnWidth(stored, width, chatReserve) - delta, width, chatReserve);
}

export function splitChat(stored: number, delta: SplitterDelta, width: number, detail: number): number {
  if (delta === "reset") return CHAT_RESET;
  return chatColumnWidth(chatColumnWidth(stored, width, detail) - delta, width, detail);
}

export interface PlannerLayout {
  mode: LayoutMode;
  chatExists: boolean;
  chatOpen: boolean;
  /** Open chat floating over the content (below 1,100 px). */
  chatFloats: boolean;
  detailShown: boolean;
  detail: number;
  chat: number;
  detailMax: number;
  chatMax: number;
}

export interface LayoutInput {
  width: number;
  storedDetail: number;
  storedChat: number;
  chatOverride: boolean | null;
  selected: boolean;
  pane: Pane;
  scale: Scale;
}

export function plannerLayout(i: LayoutInput): PlannerLayout {
  const mode = layoutMode(i.width);
  const chatExists = chatColumnExists(i.width);
  const chatOpen = chatExists && !chatCollapsed(i.width, i.chatOverride);
  const detailShown = detailColumnShown(mode, i.selected, i.pane, i.scale);
  const detail = detailShown ? detailColumnWidth(i.storedDetail, i.width, chatOpen ? CHAT_MIN : 0) : 0;
  const chat = chatOpen ? chatColumnWidth(i.storedChat, i.width, detail) : 0;
  return {
    mode,
    chatExists,
    chatOpen,
    chatFloats: chatOpen && i.width < 1100,
    detailShown,
    detail,
    chat,
    detailMax: detailColumnWidth(DETAIL_MAX, i.width, chat),
    chatMax: chatColumnWidth(CHAT_MAX, i.width, detail),
  };
}
