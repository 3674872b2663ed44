// The adapter inside the desktop shell: native commands, plugin services and events
// through the injected internals object.
import type { ShellInternals } from "./internals";
import { answerAddDraft, requestAddDraft } from "./miniHandover";
import { placeOnWorkArea, type Size, type WorkArea } from "./placement";
import {
  capabilitiesFor,
  detectOs,
  DESKTOP_KIND,
  isMobileOs,
  normalizeHotkey,
  type LocalAiStatus,
  type Platform,
  type ReminderNotice,
  type UndoCreateOptions,
} from "./platformTypes";
import { parseToastAction } from "./toastAction";
import {
  APP_NAME_CN,
  isFocusMiniCmd,
  isFocusMiniPinned,
  loadFocusMiniPos,
  saveFocusMiniPos,
  type Point,
} from "./windows";

interface Monitor {
  workArea: { position: Point; size: Size };
}

const FALLBACK_HOTKEY = "alt+space";
const POSITION_SAVE_DELAY_MS = 400;

export function createDesktopPlatform(shell: ShellInternals, userAgent = ""): Platform {
  const os = detectOs(shell.platform, userAgent);
  const mobile = isMobileOs(os);
  const capabilities = capabilitiesFor(true, os);
  const self = shell.label;

  const invoke = <T = unknown>(cmd: string, args?: unknown) => shell.invoke<T>(cmd, args);
  const win = <T = unknown>(cmd: string, label: string, extra?: Record<string, unknown>) =>
    invoke<T>("plugin:window|" + cmd, { label, ...extra });
  const on = (event: string, handler: (payload: unknown) => void) => shell.listen(event, handler);
  const emit = (event: string, payload?: unknown) => shell.emit(event, payload);

  // Mobile-only service calls log their failure and never throw.
  const mobileCall = async <T>(cmd: string, args: unknown, fallback: T): Promise<T> => {
    if (!mobile) return fallback;
    try {
      return await invoke<T>("plugin:nysk-notify|" + cmd, args);
    } catch (err) {
      console.warn("[nysk-notify] " + cmd + " 不可用", err);
      return fallback;
    }
  };

  async function notificationsPermitted(): Promise<boolean> {
    if (await invoke<boolean>("plugin:notification|is_permission_granted")) return true;
    return (await invoke<string>("plugin:notification|request_permission")) === "granted";
  }

  async function showMain(): Promise<void> {
    await win("show", "main");
    await win("unminimize", "main");
    await win("set_focus", "main");
  }

  async function hideWindow(): Promise<void> {
    await win("hide", self);
  }

  async function computeFocusPlace(saved: Point | null): Promise<Point | null> {
    try {
      const size = await win<Size>("outer_size", "focus");
      const ok = (n: unknown) => typeof n === "number" && Number.isFinite(n) && n >= 48;
      if (!size || !ok(size.width) || !ok(size.height)) return null;
      const monitors = await invoke<Monitor[]>("plugin:window|available_monitors");
      const areas: WorkArea[] = (monitors ?? []).map((m) => ({
        x: m.workArea.position.x,
        y: m.workArea.position.y,
        width: m.workArea.size.width,
        height: m.workArea.size.height,
      }));
      const from = saved ?? (await win<Point>("outer_position", "focus"));
      const placed = placeOnWorkArea(from, size, areas);
      if (!placed) return saved;
      if (!saved && placed.x === from.x && placed.y === from.y) return null;
      return placed;
    } catch {
      return saved;
    }
  }

  async function placeFocusWindow(): Promise<boolean> {
    const saved = loadFocusMiniPos();
    const place = await computeFocusPlace(saved);
    if (!place) return false;
    try {
      await win("set_position", "focus", { x: place.x, y: place.y });
    } catch {
      /* the window stays where it is */
    }
    if (saved && (saved.x !== place.x || saved.y !== place.y)) saveFocusMiniPos(place);
    return true;
  }

  return {
    kind: DESKTOP_KIND,
    os,
    capabilities,

    syncNativeReminders: (items) => mobileCall("sync_reminders", { items }, undefined),
    setNativeQuietHours: (quiet) => mobileCall("set_quiet_hours", { quiet }, undefined),
    drainNativeActions: async () => {
      const r = await mobileCall<{ actions?: unknown[] } | null>("drain_native_actions", {}, { actions: [] });
      return { actions: Array.isArray(r?.actions) ? r.actions : [] };
    },
    cancelAllNativeReminders: () => mobileCall("cancel_all_reminders", {}, undefined),
    exactAlarm: {
      status: async () => {
        const r = await mobileCall<{ supported?: unknown; canSchedule?: unknown } | null>(
          "exact_alarm_status",
          {},
          null,
        );
        return { supported: r?.supported === true, canSchedule: r?.canSchedule === true };
      },
      openSettings: () => mobileCall("open_exact_alarm_settings", {}, undefined),
    },

    async notify(title, body) {
      if (!(await notificationsPermitted())) return;
      await invoke("plugin:notification|notify", { title, body });
    },
    async notifyReminder(r: ReminderNotice) {
      if (!(await notificationsPermitted())) return;
      const title = r.title || APP_NAME_CN + "提醒";
      try {
        await invoke("notify_reminder_native", {
          id: r.id,
          kind: r.kind,
          title,
          body: r.body,
          intrusive: r.intrusive ?? false,
        });
      } catch (err) {
        console.warn("[notify] notify_reminder_native failed, plain notification instead", err);
        await invoke("plugin:notification|notify", { title, body: r.body, extra: { id: r.id } });
      }
    },
    async scheduleFocusToast({ at, title, body }) {
      try {
        await invoke("schedule_focus_toast", { atMs: at, title, body });
        return true;
      } catch {
        return false;
      }
    },
    async cancelFocusToast() {
      await invoke("cancel_focus_toast").catch(() => undefined);
    },
    async claimFocusToast(atMs) {
      try {
        return (await invoke<boolean>("claim_focus_toast", { atMs })) === true;
      } catch {
        return true;
      }
    },
    onDeepLink: (cb) =>
      on("deep-link://new-url", (p) => cb(Array.isArray(p) ? p.filter((u) => typeof u === "string") : [])),
    async processMemoryMb() {
      try {
        const mb = await invoke<number>("process_memory_mb");
        return typeof mb === "number" && Number.isFinite(mb) ? mb : 0;
      } catch {
        return 0;
      }
    },
    getActiveHotkey: () => invoke<string>("get_active_hotkey"),
    onReminderAction: (cb) =>
      on("nysk://toast-action", (p) => {
        const a = parseToastAction(p);
        if (a) cb(a.id, a.verb);
      }),
    async setTrayToday(items) {
      if (capabilities.tray) await invoke("set_tray_today", { items });
    },
    async setTrayCare(text, count) {
      if (capabilities.tray) await invoke("set_tray_care", { text: text || null, count: count || 0 });
    },
    onOpenSettings: (cb) => on("nysk://open-settings", () => cb()),

    localAi: {
      status: () => invoke<LocalAiStatus>("local_ai_status"),
      install: async () => {
        await invoke("local_ai_install");
      },
      onProgress: (cb) =>
        on("nysk://local-ai-progress", (p) => {
          const v = (p ?? {}) as { stage?: unknown; percent?: unknown };
          cb(String(v.stage ?? ""), Number(v.percent ?? 0));
        }),
      start: () => invoke<string>("local_ai_start"),
      stop: async () => {
        await invoke("local_ai_stop");
      },
    },

    async checkUpdate() {
      try {
        const r = await invoke<[string, number] | null>("check_native_update");
        if (r == null) return "latest";
        if (!Array.isArray(r) || typeof r[0] !== "string") return "unavailable";
        const [version, rid] = r;
        return {
          version,
          apply: async () => {
            await invoke("install_native_update", { rid });
            await invoke("plugin:process|restart");
          },
        };
      } catch {
        return "unavailable";
      }
    },
    async setAutostart(enabled) {
      await invoke(enabled ? "plugin:autostart|enable" : "plugin:autostart|disable");
    },
    async isAutostartEnabled() {
      try {
        return (await invoke<boolean>("plugin:autostart|is_enabled")) === true;
      } catch {
        return undefined;
      }
    },
    onFocusLost: (cb) =>
      on("window:focus-changed", (focused) => {
        if (focused === false) cb();
      }),
    hideWindow,
    showMain,
    async sayInMain(text) {
      await emit("nysk://say", text);
      await showMain();
      await hideWindow();
    },
    onSayFromMini: (cb) => on("nysk://say", (p) => cb(typeof p === "string" ? p : String(p ?? ""))),
    addDraftInMain: (draft, source) => requestAddDraft({ listen: on, emit }, draft, source),
    onAddDraftFromMini: (cb) => answerAddDraft({ listen: on, emit }, cb),
    async undoCreateInMain(kind, id, opts) {
      const payload: Record<string, unknown> = { kind, id };
      if (opts?.replacedBy) payload.replacedBy = opts.replacedBy;
      await emit("nysk://undo-create", payload);
    },
    onUndoCreateFromMini: (cb) =>
      on("nysk://undo-create", (p) => {
        const v = (p ?? {}) as { kind?: unknown; id?: unknown; replacedBy?: unknown };
        if (typeof v.id !== "string" || !v.id) return;
        const opts: UndoCreateOptions = typeof v.replacedBy === "string" ? { replacedBy: v.replacedBy } : {};
        cb(String(v.kind ?? ""), v.id, opts);
      }),
    async setMiniPos(pos) {
      await invoke("set_mini_pos", { pos });
    },
    async applyHotkey(hotkey) {
      await invoke("plugin:global-shortcut|unregister_all");
      try {
        await invoke("plugin:global-shortcut|register", { shortcuts: [normalizeHotkey(hotkey)] });
      } catch {
        await invoke("plugin:global-shortcut|register", { shortcuts: [FALLBACK_HOTKEY] });
      }
    },
    async openExternal(url) {
      await invoke("plugin:opener|open_url", { url });
    },
    onPauseReminders: (cb) => on("nysk://pause-reminders", () => cb()),
    onQuitRequested: (cb) => on("nysk://quit-requested", () => cb()),
    onMiniToggled: (cb) => on("nysk://mini-toggled", cb),

    async showFocusMini(foreground = true) {
      const placed = await placeFocusWindow();
      await invoke("present_focus_mini", { foreground, pinned: isFocusMiniPinned() });
      if (!placed) await placeFocusWindow();
    },
    async isMainAway() {
      if (await win<boolean>("is_minimized", self)) return true;
      return !(await win<boolean>("is_visible", self));
    },
    async emitFocusMini(state) {
      await emit("nysk://focus-mini-state", state);
    },
    onFocusMiniState: (cb) => on("nysk://focus-mini-state", cb),
    async sendFocusMiniCmd(cmd) {
      await emit("nysk://focus-mini-cmd", cmd);
    },
    onFocusMiniCmd: (cb) =>
      on("nysk://focus-mini-cmd", (p) => {
        if (isFocusMiniCmd(p)) cb(p);
      }),
    trackFocusMiniPosition() {
      let timer: ReturnType<typeof setTimeout> | undefined;
      const stop = on("window:moved", (p) => {
        const v = p as Partial<Point> | null;
        if (!v || typeof v.x !== "number" || typeof v.y !== "number") return;
        const pos = { x: v.x, y: v.y };
        clearTimeout(timer);
        timer = setTimeout(() => saveFocusMiniPos(pos), POSITION_SAVE_DELAY_MS);
      });
      return () => {
        clearTimeout(timer);
        stop();
      };
    },
    async setFocusMiniOnTop(pinned) {
      await invoke("set_focus_mini_pinned", { pinned });
    },
  };
}
