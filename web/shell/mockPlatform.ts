// The adapter in an ordinary browser: answers from the page itself.
import { MINI_ADD_FAILED } from "./miniHandover";
import { capabilitiesFor, detectOs, MOCK_KIND, type Platform, type UndoCreateOptions } from "./platformTypes";
import { isMiniWindow } from "./windows";

export const SAY_KEY = "nysk:say";
const noop = () => {};

let addDraftAnswer: ((draft: unknown, source: unknown) => unknown) | null = null;
let undoCreateAnswer: ((kind: string, id: string, opts: UndoCreateOptions) => void) | null = null;

function takeSay(): string | null {
  try {
    const text = sessionStorage.getItem(SAY_KEY);
    if (text != null) sessionStorage.removeItem(SAY_KEY);
    return text;
  } catch {
    return null;
  }
}

async function showMain(): Promise<void> {
  if (!isMiniWindow()) return;
  history.replaceState(null, "", location.pathname + location.search);
  location.reload();
}

export const mockPlatform: Platform = {
  kind: MOCK_KIND,
  os: detectOs(undefined, typeof navigator === "undefined" ? "" : navigator.userAgent),
  capabilities: capabilitiesFor(false, "unknown"),

  syncNativeReminders: async () => {},
  setNativeQuietHours: async () => {},
  drainNativeActions: async () => ({ actions: [] }),
  cancelAllNativeReminders: async () => {},
  exactAlarm: {
    status: async () => ({ supported: false, canSchedule: false }),
    openSettings: async () => {},
  },

  notify: async (title, body) => console.info("[mock notify]", title, body),
  notifyReminder: async (r) =>
    console.info("[mock notifyReminder]", r.title, r.body, r.intrusive ? "(intrusive)" : "(quiet)"),
  scheduleFocusToast: async () => false,
  cancelFocusToast: async () => {},
  claimFocusToast: async () => true,
  onDeepLink: () => noop,
  processMemoryMb: async () => 0,
  getActiveHotkey: async () => "Alt+Space",
  onReminderAction: () => noop,
  setTrayToday: async (items) => console.info("[mock tray]", items),
  setTrayCare: async (text, count) => console.info("[mock tray care]", text, count),
  onOpenSettings: () => noop,

  localAi: {
    status: async () => ({ runtime_ready: false, model_ready: false, running: false, base_url: "" }),
    install: async () => console.info("[mock localAi] install"),
    onProgress: () => noop,
    start: async () => {
      throw new Error("浏览器模式没有离线引擎");
    },
    stop: async () => {},
  },

  checkUpdate: async () => "unavailable",
  setAutostart: async (on) => console.info("[mock autostart]", on),
  isAutostartEnabled: async () => undefined,
  hideWindow: async () => console.info("[mock window] hide"),
  showMain,
  async sayInMain(text) {
    try {
      sessionStorage.setItem(SAY_KEY, text);
    } catch {
      /* nothing to hand over without storage */
    }
    await showMain();
  },
  onSayFromMini(cb) {
    const text = takeSay();
    if (text == null) return noop;
    let live = true;
    setTimeout(() => live && cb(text), 0);
    return () => {
      live = false;
    };
  },
  // In a plain browser the mini bar and the main window are one page: the hand-over calls the
  // page's own answer directly.
  async addDraftInMain(draft, source) {
    if (!addDraftAnswer) throw new Error(MINI_ADD_FAILED);
    const id = await addDraftAnswer(draft, source);
    if (typeof id !== "string" || !id) throw new Error(MINI_ADD_FAILED);
    return id;
  },
  onAddDraftFromMini(cb) {
    addDraftAnswer = cb;
    return () => {
      if (addDraftAnswer === cb) addDraftAnswer = null;
    };
  },
  async undoCreateInMain(kind, id, opts) {
    undoCreateAnswer?.(kind, id, opts?.replacedBy ? { replacedBy: opts.replacedBy } : {});
  },
  onUndoCreateFromMini(cb) {
    undoCreateAnswer = cb;
    return () => {
      if (undoCreateAnswer === cb) undoCreateAnswer = null;
    };
  },
  setMiniPos: async (pos) => console.info("[mock mini pos]", pos),
  applyHotkey: async (hotkey) => console.info("[mock hotkey]", hotkey),
  async openExternal(url) {
    window.open(url, "_blank", "noopener");
  },
  onPauseReminders: () => noop,
  onQuitRequested: () => noop,
  onMiniToggled: () => noop,
};
