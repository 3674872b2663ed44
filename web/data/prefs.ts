// Preferences: the `prefs` document, kept by the app store `useApp`.
import { create } from "zustand";
import { applyWeekStart } from "../planner/dates";
import { applyTheme, type Appearance } from "../ui/theme";
import { useNav } from "../shell/navigation";
import { useToasts, type ToastInput } from "../ui/toasts";
import { applyHotkey as applyHotkeySafely, type ShortcutService } from "./hotkey";
import type { KvRepo, WriteQueueFactory } from "./kv";
import { portSlot, storeQueue } from "./portSlot";
import { getRepo, writeQueue } from "./repo";

export interface Prefs {
  listTags: string[];
  nickname: string;
  ftuDone: boolean;
  appearance: Appearance;
  thinkingEnabled: boolean;
  autostart: boolean;
  hotkey: string;
  todayPanelOpen: boolean;
  startView: "today" | "reminders";
  miniAutoHide: boolean;
  miniPos: "top" | "center";
  weekStart: 0 | 1;
  focusOnDue: boolean;
  focusAutoNext: boolean;
  privacyMode: boolean;
  replyLang: "zh" | "en";
  devVerbose: boolean;
  everEntered: boolean;
  everLoggedIn: boolean;
  zeroBannerClosed: boolean;
  inviteClosed: boolean;
  syncEnabled: boolean;
  syncEnabledBeforePrivacy?: boolean;
}

export const PREFS_DEFAULTS: Prefs = {
  listTags: [],
  nickname: "",
  ftuDone: false,
  appearance: "light",
  thinkingEnabled: true,
  autostart: true,
  hotkey: "Alt+Space",
  todayPanelOpen: true,
  startView: "today",
  miniAutoHide: true,
  miniPos: "top",
  weekStart: 1,
  focusOnDue: true,
  focusAutoNext: false,
  privacyMode: false,
  replyLang: "zh",
  devVerbose: false,
  everEntered: false,
  everLoggedIn: false,
  zeroBannerClosed: false,
  inviteClosed: false,
  syncEnabled: false,
};

/** The document's fields in the order they are written. */
export const PREFS_FIELDS: readonly (keyof Prefs)[] = [
  "listTags",
  "nickname",
  "ftuDone",
  "appearance",
  "thinkingEnabled",
  "autostart",
  "hotkey",
  "todayPanelOpen",
  "startView",
  "miniAutoHide",
  "miniPos",
  "weekStart",
  "focusOnDue",
  "focusAutoNext",
  "privacyMode",
  "replyLang",
  "devVerbose",
  "everEntered",
  "everLoggedIn",
  "zeroBannerClosed",
  "inviteClosed",
  "syncEnabled",
  "syncEnabledBeforePrivacy",
];

export const AUTOSTART_ALREADY_ON = "系统里已经是开着的";
export const AUTOSTART_REFUSED = "没能写进 Windows 启动项 —— 可能被组策略或安全软件拦了";

/** The stored preferences, with the hotkey actually registered and whether the document has been read. */
export interface AppState extends Prefs {
  activeHotkey: string;
  prefsHydrated: boolean;

  hydratePrefs(): Promise<void>;
  setPrefs(patch: Partial<Prefs>): void;
  completeFtu(name: string): void;
  markEntered(): void;
  toggleTodayPanel(): void;
  /** Queues a write of the current document; resolves when it is written. */
  flush(): Promise<void>;
}

/** What preferences act on outside the page. */
export interface PrefsPorts {
  getRepo(): Promise<KvRepo>;
  writeQueue: WriteQueueFactory;
  setMiniPos(pos: string): Promise<void>;
  setAutostart(on: boolean): Promise<void>;
  isAutostartEnabled(): Promise<boolean | undefined>;
  getActiveHotkey(): Promise<string>;
  shortcuts: ShortcutService;
  applyTheme(appearance: Appearance): void;
  applyWeekStart(n: number): void;
  pushToast(toast: ToastInput): void;
  track(name: string, props: Record<string, unknown>): void;
  /** Opens the view the preferences start on. */
  showStartView(view: Prefs["startView"]): void;
}

const noShortcuts: ShortcutService = {
  register: async () => {
    throw new Error("没有全局快捷键服务");
  },
  unregister: async () => {},
};

/** The ports of the page before the application joins the preferences to the rest. */
export function prefsDefaults(): PrefsPorts {
  return {
    getRepo,
    writeQueue,
    setMiniPos: async () => {},
    setAutostart: async () => {},
    isAutostartEnabled: async () => undefined,
    getActiveHotkey: async () => "",
    shortcuts: noShortcuts,
    applyTheme: (a) => void applyTheme(a),
    applyWeekStart,
    pushToast: (t) => void useToasts.getState().push(t),
    track: () => {},
    showStartView: (view) => useNav.setState({ view }),
  };
}

export const prefsPorts = portSlot<PrefsPorts>(prefsDefaults);
export const setPrefsPorts = prefsPorts.set;

/** Strings only, trimmed, empty ones and repeats dropped, first occurrence kept. */
export function normalizeTags(raw: unknown): string[] {
  if (!Array.isArray(raw)) return [];
  const out: string[] = [];
  for (const t of raw) {
    if (typeof t !== "string") continue;
    const s = t.trim();
    if (s && !out.includes(s)) out.push(s);
  }
  return out;
}

/** The stored document, field by field in order; an absent `syncEnabledBeforePrivacy` stays absent. */
export function prefsDocument(s: Prefs): Prefs {
  const doc: Record<string, unknown> = {};
  for (const f of PREFS_FIELDS) {
    if (s[f] === undefined) continue;
    doc[f] = s[f];
  }
  return doc as unknown as Prefs;
}

function initialState(): Omit<AppState, keyof AppActions> {
  return {
    ...PREFS_DEFAULTS,
    ftuDone: true, // onboarding stays hidden until the document is read
    activeHotkey: "Alt+Space",
    prefsHydrated: false,
  };
}

type AppActions = Pick<
  AppState,
  "hydratePrefs" | "setPrefs" | "completeFtu" | "markEntered" | "toggleTodayPanel" | "flush"
>;

const warn = (what: string) => (e: unknown) => console.warn("[prefs] " + what + " 没成功", e);

/** A preferences store over the given ports, with its own write queue. */
export function createPrefsStore(ports: () => PrefsPorts = prefsPorts.get) {
  // The writer reads the state when its turn comes, so a queued write stores the latest state.
  // Before the document has been read it writes nothing: that would replace it with defaults.
  async function writePrefs(): Promise<void> {
    const s = store.getState();
    if (!s.prefsHydrated) {
      console.warn("[prefs] 还没读完就想写,已拦下");
      return;
    }
    const repo = await ports().getRepo();
    await repo.set("prefs", prefsDocument(s));
  }

  const queue = storeQueue(ports, writePrefs, "偏好");

  function queueWrite(): void {
    void queue.run().catch(() => {}); // the queue reports the failure
  }

  async function applyHotkeyPref(hotkey: string): Promise<void> {
    const { registered, ok } = await applyHotkeySafely(hotkey, store.getState().activeHotkey, ports().shortcuts);
    if (ok) store.setState({ activeHotkey: hotkey });
    else if (registered) store.setState({ activeHotkey: registered });
  }

  function recordFirstOpen(): void {
    try {
      if (localStorage.getItem("nysk_first_open") !== null) return;
      localStorage.setItem("nysk_first_open", String(Date.now()));
    } catch {
      return;
    }
    ports().track("app_first_open", { version: typeof __APP_VERSION__ === "string" ? __APP_VERSION__ : "" });
  }

  async function reconcileAutostart(stored: Record<string, unknown>): Promise<void> {
    const want = store.getState().autostart;
    if (!("autostart" in stored)) return ports().setAutostart(want);
    const system = await ports().isAutostartEnabled();
    if (system === undefined) return;
    if (system !== want) store.setState({ autostart: system });
    if (system) await ports().setAutostart(true);
  }

  async function changeAutostart(on: boolean): Promise<void> {
    await ports().setAutostart(on);
    const system = await ports().isAutostartEnabled();
    if (system === undefined || system === on) return;
    store.setState({ autostart: system });
    ports().pushToast({ text: system ? AUTOSTART_ALREADY_ON : AUTOSTART_REFUSED, icon: "bell" });
  }

  const store = create<AppState>()((set, get) => ({
    ...initialState(),

    async hydratePrefs() {
      const stored = await (await ports().getRepo()).get("prefs");
      const doc =
        stored && typeof stored === "object" && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
      set({
        ...PREFS_DEFAULTS,
        ...(doc as Partial<Prefs>),
        listTags: normalizeTags(doc.listTags),
        ftuDone: doc.ftuDone === undefined ? false : (doc.ftuDone as boolean),
        prefsHydrated: true,
      });
      const s = get();
      ports().applyTheme(s.appearance);
      if (s.startView !== "today") ports().showStartView(s.startView);
      ports().applyWeekStart(s.weekStart);
      const placed = ports().setMiniPos(s.miniPos).catch(warn("setMiniPos"));
      void reconcileAutostart(doc).catch(warn("autostart"));
      const [active] = await Promise.all([
        ports()
          .getActiveHotkey()
          .catch(() => ""),
        placed,
      ]);
      if (active) set({ activeHotkey: active });
      if (s.hotkey && s.hotkey !== "Alt+Space") await applyHotkeyPref(s.hotkey).catch(warn("hotkey"));
    },

    setPrefs(patch) {
      set(patch);
      if (patch.miniPos !== undefined) void ports().setMiniPos(patch.miniPos).catch(warn("setMiniPos"));
      if (patch.appearance !== undefined) ports().applyTheme(patch.appearance);
      if (typeof patch.autostart === "boolean") void changeAutostart(patch.autostart).catch(() => {});
      if (patch.hotkey !== undefined) void applyHotkeyPref(patch.hotkey).catch(warn("hotkey"));
      if (patch.weekStart !== undefined) ports().applyWeekStart(patch.weekStart);
      queueWrite();
    },

    completeFtu(name) {
      recordFirstOpen();
      ports().track("ftu_complete", { named: name.trim() !== "" });
      set({ nickname: name, ftuDone: true });
      queueWrite();
    },

    markEntered() {
      if (!get().everEntered) get().setPrefs({ everEntered: true });
    },

    toggleTodayPanel: () => get().setPrefs({ todayPanelOpen: !get().todayPanelOpen }),

    flush: () => queue.run(),
  }));
  return store;
}

export type PrefsStore = ReturnType<typeof createPrefsStore>;

/** The page's preferences. */
export const useApp: PrefsStore = createPrefsStore();

/** Queues a write of the page's document; resolves when it is written. */
export const flushApp = (): Promise<void> => useApp.getState().flush();
