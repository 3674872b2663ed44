import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ToastInput } from "../ui/toasts";
import { useNav } from "../shell/navigation";
import type { KvRepo } from "./kv";
import { LocalStorageRepo } from "./localStorageRepo";
import { MemoryRepo } from "./memoryRepo";
import {
  AUTOSTART_ALREADY_ON,
  AUTOSTART_REFUSED,
  createPrefsStore,
  PREFS_DEFAULTS,
  PREFS_FIELDS,
  prefsPorts,
  useApp as pageApp,
  type PrefsPorts,
  type PrefsStore,
} from "./prefs";
import { createWrites } from "./repo";

const ORDER = [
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
];

let writes: unknown[];
let toasts: ToastInput[];
let calls: string[];
let systemAutostart: boolean | undefined;
let autostartSticks: boolean;

function recordingRepo(): KvRepo {
  const inner = new LocalStorageRepo(localStorage);
  return {
    get: (k) => inner.get(k),
    getMany: (k) => inner.getMany(k),
    set: async (k, v) => {
      if (k === "prefs") writes.push(JSON.parse(JSON.stringify(v)));
      await inner.set(k, v);
    },
    setMany: (e) => inner.setMany(e),
    keys: () => inner.keys(),
    clear: () => inner.clear(),
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

let ports: PrefsPorts;
let useApp: PrefsStore;
const setPrefsPorts = (next: Partial<PrefsPorts>) => void (ports = { ...ports, ...next });
const flushApp = () => useApp.getState().flush();

beforeEach(() => {
  ports = prefsPorts.get();
  writes = [];
  toasts = [];
  calls = [];
  systemAutostart = undefined;
  autostartSticks = true;
  const repo = recordingRepo();
  ports = { ...ports, getRepo: async () => repo, writeQueue: createWrites(() => {}).writeQueue };
  useApp = createPrefsStore(() => ports);
  setPrefsPorts({
    setMiniPos: async (p) => void calls.push("miniPos " + p),
    setAutostart: async (on) => {
      calls.push("setAutostart " + on);
      if (autostartSticks) systemAutostart = on;
    },
    isAutostartEnabled: async () => systemAutostart,
    getActiveHotkey: async () => "Alt+Space",
    shortcuts: {
      register: async (c) => void calls.push("register " + c),
      unregister: async (c) => void calls.push("unregister " + c),
    },
    applyTheme: (a) => void calls.push("theme " + a),
    applyWeekStart: (n) => void calls.push("weekStart " + n),
    pushToast: (t) => void toasts.push(t),
  });
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("the prefs document", () => {
  it("has its fields in order with their defaults", () => {
    expect(PREFS_FIELDS).toEqual([...ORDER, "syncEnabledBeforePrivacy"]);
    expect(Object.keys(PREFS_DEFAULTS)).toEqual(ORDER);
    expect(PREFS_DEFAULTS).toMatchObject({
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
    });
    expect(useApp.getState().ftuDone).toBe(true); // held back until the read
  });

  it("first run: defaults apply, the autostart entry is made, nothing is written until a change", async () => {
    await useApp.getState().hydratePrefs();
    await settle();
    const s = useApp.getState();
    expect(s.prefsHydrated).toBe(true);
    expect(s.ftuDone).toBe(false);
    expect(calls).toEqual(["theme light", "weekStart 1", "miniPos top", "setAutostart true"]);
    expect(writes).toEqual([]);
    useApp.getState().setPrefs({ nickname: "小禾" });
    await flushApp();
    expect(Object.keys(writes[0] as object)).toEqual(ORDER);
    expect(writes[0]).toMatchObject({ nickname: "小禾", autostart: true });
  });

  it("reads a stored document over the defaults and drops unknown fields at the next write", async () => {
    localStorage.setItem(
      "nysk:prefs",
      JSON.stringify({
        autostart: true,
        listTags: [" a", "a", "", 3, "b"],
        appearance: "dark",
        startView: "reminders",
        weekStart: 0,
        miniPos: "center",
        legacyField: 1,
        syncEnabledBeforePrivacy: true,
      }),
    );
    systemAutostart = true;
    await useApp.getState().hydratePrefs();
    const s = useApp.getState();
    expect(s.listTags).toEqual(["a", "b"]);
    expect(useNav.getState().view).toBe("reminders");
    expect(calls.slice(0, 3)).toEqual(["theme dark", "weekStart 0", "miniPos center"]);
    s.setPrefs({ devVerbose: true });
    await flushApp();
    const last = writes.at(-1) as Record<string, unknown>;
    expect(Object.keys(last)).toEqual([...ORDER, "syncEnabledBeforePrivacy"]);
    expect(last).not.toHaveProperty("legacyField");
  });

  it("an older document without autostart makes the entry with the default", async () => {
    localStorage.setItem("nysk:prefs", JSON.stringify({ nickname: "x" }));
    await useApp.getState().hydratePrefs();
    await settle();
    expect(calls).toContain("setAutostart true");
  });

  it("a stored autostart false while the system entry exists shows the system's value and keeps the entry", async () => {
    localStorage.setItem("nysk:prefs", JSON.stringify({ autostart: false }));
    systemAutostart = true;
    await useApp.getState().hydratePrefs();
    await settle();
    expect(useApp.getState().autostart).toBe(true);
    expect(calls).toContain("setAutostart true");
    expect(writes).toEqual([]);
  });

  it("a stored hotkey equal to Alt+Space registers nothing; another one is registered at start", async () => {
    localStorage.setItem("nysk:prefs", JSON.stringify({ autostart: true, hotkey: "Alt+Space" }));
    await useApp.getState().hydratePrefs();
    expect(calls.filter((c) => c.startsWith("register"))).toEqual([]);
    useApp = createPrefsStore(() => ports);
    localStorage.setItem("nysk:prefs", JSON.stringify({ autostart: true, hotkey: "Ctrl+Win+K" }));
    await useApp.getState().hydratePrefs();
    expect(calls.filter((c) => /register/.test(c))).toEqual(["register ctrl+super+k", "unregister alt+space"]);
    expect(useApp.getState().activeHotkey).toBe("Ctrl+Win+K");
  });

  it("a read failure leaves the defaults and no hydration, and refuses writes", async () => {
    localStorage.setItem("nysk:prefs", "{broken");
    await expect(useApp.getState().hydratePrefs()).rejects.toThrow("数据格式损坏(nysk:prefs)");
    expect(useApp.getState().prefsHydrated).toBe(false);
    useApp.getState().setPrefs({ nickname: "lost?" });
    await flushApp();
    expect(writes).toEqual([]);
    expect(localStorage.getItem("nysk:prefs")).toBe("{broken");
  });
});

describe("setPrefs", () => {
  beforeEach(async () => {
    localStorage.setItem("nysk:prefs", JSON.stringify({ autostart: true }));
    await useApp.getState().hydratePrefs();
    calls = [];
  });

  it("two quick changes write twice, both times the latest state", async () => {
    useApp.getState().setPrefs({ nickname: "一" });
    useApp.getState().setPrefs({ replyLang: "en" });
    await flushApp();
    expect(writes.slice(0, 2)).toEqual([
      expect.objectContaining({ nickname: "一", replyLang: "en" }),
      expect.objectContaining({ nickname: "一", replyLang: "en" }),
    ]);
  });

  it("applies side effects of the fields it carries", async () => {
    useApp.getState().setPrefs({ miniPos: "center", appearance: "system", weekStart: 0 });
    expect(calls).toEqual(["miniPos center", "theme system", "weekStart 0"]);
  });

  it("an autostart change the system does not take is corrected and explained", async () => {
    autostartSticks = false;
    systemAutostart = false;
    useApp.getState().setPrefs({ autostart: true });
    await settle();
    expect(useApp.getState().autostart).toBe(false);
    expect(toasts).toEqual([{ text: AUTOSTART_REFUSED, icon: "bell" }]);
    systemAutostart = true;
    useApp.getState().setPrefs({ autostart: false });
    await settle();
    expect(useApp.getState().autostart).toBe(true);
    expect(toasts[1]).toEqual({ text: AUTOSTART_ALREADY_ON, icon: "bell" });
  });

  it("markEntered sets everEntered once; toggleTodayPanel goes through the document", async () => {
    useApp.getState().markEntered();
    useApp.getState().markEntered();
    useApp.getState().toggleTodayPanel();
    await flushApp();
    expect(writes).toHaveLength(3);
    expect(writes.at(-1)).toMatchObject({ everEntered: true, todayPanelOpen: false });
  });

  it("completeFtu records the name untrimmed and onboarding done", async () => {
    const track = vi.fn();
    setPrefsPorts({ track });
    useApp.getState().completeFtu("  小禾 ");
    await flushApp();
    expect(writes.at(-1)).toMatchObject({ nickname: "  小禾 ", ftuDone: true });
    expect(track).toHaveBeenCalledWith("ftu_complete", { named: true });
    expect(track).toHaveBeenCalledWith("app_first_open", expect.any(Object));
    expect(localStorage.getItem("nysk_first_open")).not.toBeNull();
  });
});

describe("a store built by the factory", () => {
  it("reads and writes its own repository and leaves the page's preferences alone", async () => {
    const own = new MemoryRepo();
    await own.set("prefs", { nickname: "阿禾" });
    const store = createPrefsStore(() => ({ ...ports, getRepo: async () => own }));
    await store.getState().hydratePrefs();
    expect(store.getState().nickname).toBe("阿禾");
    store.getState().setPrefs({ nickname: "小禾" });
    await store.getState().flush();
    expect(await own.get("prefs")).toMatchObject({ nickname: "小禾" });
    expect(writes).toEqual([]);
    expect(pageApp.getState()).toMatchObject({ nickname: "", prefsHydrated: false });
  });
});
