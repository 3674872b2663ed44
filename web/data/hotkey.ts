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
