// Changing the global hotkey without ever leaving the user with none: the new combination is
// registered first, and the working one is dropped only when that succeeded.
import { normalizeHotkey } from "../shell/platformTypes";

export const FALLBACK_HOTKEY = "alt+space";

export interface ShortcutService {
  register(combo: string): Promise<void>;
  unregister(combo: string): Promise<void>;
}

export interface HotkeyResult {
  /** The combination registered now (normalised), or null when none is. */
  registered: string | null;
  /** Whether the asked-for combination is the one registered. */
  ok: boolean;
}

/**
 * Registers `hotkey`, then drops `working` (normalised or display form). When the new one fails the
 * working one stays; with no working one, "alt+space" is tried instead.
 */
export async function applyHotkey(
  hotkey: string,
  working: string | null,
  shortcuts: ShortcutService,
): Promise<HotkeyResult> {
  const next = normalizeHotkey(hotkey);
  const current = working ? normalizeHotkey(working) : null;
  if (next === current) return { registered: current, ok: true };
  try {
    await shortcuts.register(next);
  } catch (e) {
    console.warn("[hotkey] 注册失败,保留原来的:", hotkey, e);
    if (current) return { registered: current, ok: false };
    try {
      await shortcuts.register(FALLBACK_HOTKEY);
      return { registered: FALLBACK_HOTKEY, ok: false };
    } catch {
      return { registered: null, ok: false };
    }
  }
  if (current) await shortcuts.unregister(current).catch((e) => console.warn("[hotkey] 旧快捷键没注销掉:", current, e));
  return { registered: next, ok: true };
}

/** The key fields of a key press that a combination is read from or compared with. */
export interface KeyPress {
  key: string;
  code?: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const MODIFIER_KEYS = new Set(["Control", "Alt", "Shift", "Meta", "AltGraph", "OS"]);
const MODIFIER_PARTS = ["ctrl", "alt", "shift", "win"] as const;

/** The pressed key's name as a combination writes it: "Space", a single character upper-cased, else its name. */
function keyName(key: string): string {
  if (key === " ") return "Space";
  return key.length === 1 ? key.toUpperCase() : key;
}

/**
 * The combination a key press records: held modifiers as Ctrl, Alt, Shift, Win, then the key;
 * null for a modifier alone or a key without any modifier.
 */
export function comboFromKeyPress(e: KeyPress): string | null {
  if (MODIFIER_KEYS.has(e.key)) return null;
  const mods = [e.ctrlKey && "Ctrl", e.altKey && "Alt", e.shiftKey && "Shift", e.metaKey && "Win"].filter(
    (m): m is string => !!m,
  );
  if (mods.length === 0) return null;
  return [...mods, keyName(e.key)].join("+");
}

/** The key of a press as a lower-cased combination part; the physical key for letters and digits. */
function pressedPart(e: KeyPress): string {
  const code = e.code ?? "";
  if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase();
  if (/^Digit\d$/.test(code)) return code.slice(5);
  return e.key === " " ? "space" : e.key.toLowerCase();
}

/**
 * Whether a press inside the window is the combination: its one non-modifier key pressed with
 * exactly the combination's modifiers (Ctrl, Alt, Shift and Win/Meta all compared).
 */
export function keyPressMatches(combo: string, e: KeyPress): boolean {
  const parts = combo.split("+").map((p) => p.trim().toLowerCase()).filter(Boolean);
  const norm = parts.map((p) => (p === "control" ? "ctrl" : p === "meta" || p === "super" || p === "cmd" ? "win" : p));
  const keys = norm.filter((p) => !(MODIFIER_PARTS as readonly string[]).includes(p));
  if (keys.length !== 1 || MODIFIER_KEYS.has(e.key)) return false;
  const held = { ctrl: e.ctrlKey, alt: e.altKey, shift: e.shiftKey, win: e.metaKey };
  if (MODIFIER_PARTS.some((m) => held[m] !== norm.includes(m))) return false;
  return pressedPart(e) === keys[0];
}
