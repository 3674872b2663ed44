// The reminder store: the one engine of the main window, its wiring to the schedule, the
// platform, storage and toasts, and the actions the views and the toast buttons call.
import { create } from "zustand";
import { morningBrief, eveningReview } from "../brief/brief";
import { pageWeather, type Weather } from "../brief/weather";
import { dayjs, dayKey } from "../dates";
import { ports as plannerPorts, type PlannerPorts, type WriteQueue } from "../ports";
import type { ScheduleEvent, Todo } from "../records";
import { occurrencesOn, isDoneOn } from "../recurrence";
import { undoToasts } from "../scheduleKit";
import { useSchedule, type ScheduleStore } from "../scheduleStore";
import { CARRY_DAYS, hhmm, lateLabel, ReminderEngine, TICK_MS } from "./engine";
import { createDayReader } from "./dayPlan";
import { reminderPorts as defaultReminderPorts, type ReminderPorts } from "./ports";
import { CARE_DEFAULTS, type CareRules, type EngineOps, type ReminderItem, type ReminderSyncRecord, type StepSnapshot, type TodayEvent, type TodayTodo } from "./types";

export const CARE_KEY = "care";
export const PAUSE_KEY = "reminderPause";
export const listKey = (day: string) => "reminders:" + day;
const MIN = 60_000;

export interface RemindersState {
  items: ReminderItem[];
  care: CareRules;
  pausedUntil: number;
  hydrated: boolean;
  hydrate(): Promise<void>;
  setCare(patch: Partial<CareRules>): void;
  done(id: string): void;
  dismiss(id: string, note?: string): void;
  heldAt(t: number): boolean;
  restore(id: string): boolean;
  stepSnapshot(id: string): StepSnapshot | null;
  revertStep(id: string, before?: StepSnapshot | null, after?: StepSnapshot | null): boolean;
  opened(id: string): void;
  skipOnce(id: string): void;
  snooze(id: string, minutes?: number, silent?: boolean): number | null;
  pause(minutes?: number): void;
  resume(): void;
  refresh(): void;
}

/** What a reminder store runs over; each entry defaults to the page's own. */
export interface RemindersStoreDeps {
  /** Storage, queues, toasts and telemetry. */
  ports: () => PlannerPorts;
  /** The platform and the shell. */
  reminderPorts: () => ReminderPorts;
  /** The schedule the engine reminds of, with its registries. */
  schedule: ScheduleStore;
  /** The forecast the morning brief quotes. */
  weather: Weather;
}

/** The to-do id inside "td:" + id + ":" + day. */
export function todoIdOf(reminderId: string): string {
  return reminderId.slice(3, reminderId.lastIndexOf(":"));
}

async function writeDoc(repo: PlannerPorts["getRepo"], key: string, value: unknown): Promise<void> {
  await (await repo()).set(key, value);
}

/**
 * A reminder store over the given ports and schedule, with its own engine, day lists, pending
 * days, sitting counter and hooks. Its engine runs only after `start`.
 */
export function createRemindersStore(deps: Partial<RemindersStoreDeps> = {}) {
  const ports = deps.ports ?? plannerPorts;
  const reminderPorts = deps.reminderPorts ?? defaultReminderPorts;
  const schedule = deps.schedule ?? useSchedule;
  const weather = deps.weather ?? pageWeather;
  const { toastWithUndo } = undoToasts(ports);

  let engine: ReminderEngine | null = null;
  let started: Promise<void> | null = null;
  let stops: (() => void)[] = [];
  const lists = new Map<string, ReminderItem[]>();
  const pendingDays = new Set<string>();
  let trayCare = 0;
  let lastKeyAt = -Infinity;
  let syncHook: ((item: ReminderItem) => ReminderItem) | null = null;

  // Sitting counter: continuous use in ms, fed by every clock reading.
  const sitting = { total: 0, last: 0, awaySince: 0 };

  function feedSitting(t: number): void {
    const d = sitting.last ? t - sitting.last : 0;
    sitting.last = t;
    if (d <= 0 || d > 5 * MIN) return;
    if (reminderPorts().pageActive()) {
      if (sitting.awaySince && t - sitting.awaySince >= 5 * MIN) sitting.total = 0;
      sitting.awaySince = 0;
      sitting.total += d;
    } else if (!sitting.awaySince) {
      sitting.awaySince = t - d;
    }
  }

  function now(): number {
    const t = Date.now();
    feedSitting(t);
    return t;
  }

  // ---- documents and queues ----

  const write = (key: string, value: unknown) => writeDoc(() => ports().getRepo(), key, value);

  function queueOf(label: string): () => WriteQueue<[string, unknown]> {
    let q: WriteQueue<[string, unknown]> | undefined;
    let from: unknown;
    return () => {
      const p = ports();
      if (!q || from !== p) {
        q = p.writeQueue(write, label);
        from = p;
      }
      return q;
    };
  }

  const careQueue = queueOf("提醒设置");
  const pauseQueue = queueOf("提醒暂停");
  const listQueue = queueOf("提醒记录");

  function saveList(day: string, items: ReminderItem[]): void {
    lists.set(day, items);
    pendingDays.add(day);
    // The engine hands over lists it never changes afterwards.
    void listQueue()
      .run(listKey(day), items)
      .then(() => {
        if (lists.get(day) === items) pendingDays.delete(day);
      })
      .catch(() => undefined);
  }

  async function flushLists(): Promise<void> {
    const days = [...pendingDays];
    await Promise.all(days.map((d) => listQueue().run(listKey(d), (lists.get(d) ?? []).map((it) => ({ ...it })))));
    for (const d of days) pendingDays.delete(d);
  }

  // ---- the schedule as the engine sees it ----

  // Today's events and to-dos (and tomorrow's occurrences for the view), read once per change.
  const dayReader = createDayReader();
  const liveOpenTodo = (id: string) => schedule.getState().todos.find((t) => t.id === id && !t.done);

  // ---- the engine's operations ----

  function track(name: string, props: Record<string, unknown>): void {
    try {
      ports().track(name, props);
    } catch {
      /* telemetry never breaks a reminder */
    }
  }

  function delayOf(item: ReminderItem | undefined): number {
    return item?.firedAt !== undefined ? Math.floor((Date.now() - item.firedAt) / 1000) : -1;
  }

  const careRules = (): CareRules => store.getState().care;

  function notify(title: string, body: string, ref?: { id: string; kind: ReminderItem["kind"] }): void {
    const p = reminderPorts();
    if (!ref) return void p.platform.notify(title, body).catch(() => undefined);
    const intrusive = ref.kind === "event" && p.prefs().focusOnDue;
    void p.platform.notifyReminder({ id: ref.id, kind: ref.kind, title, body, intrusive }).catch(() => undefined);
    if (intrusive) void p.platform.showMain().catch(() => undefined);
  }

  function inApp(item: ReminderItem): void {
    const p = reminderPorts();
    if (item.state === "fired") track("reminder_fired", { kind: item.kind, late: item.lateMin ?? 0, held: item.heldBy ?? "no" });
    if (item.kind === "care_water" || item.kind === "care_sit") {
      trayCare++;
      void p.platform.setTrayCare(item.title, trayCare).catch(() => undefined);
      if (Date.now() - lastKeyAt >= 2000) ports().pushToast({ text: item.title, icon: "bell", ttl: 6000 });
    } else {
      const label = lateLabel(item);
      const text = item.title + (item.note && !label ? "(" + item.note + ")" : "");
      const actions = item.state !== "fired" ? undefined : inAppActions(item);
      ports().pushToast({ text, icon: "bell", ttl: 8000, ...(label ? { badge: label } : {}), ...(actions ? { actions } : {}) });
    }
    refreshSoon();
  }

  // Many items shown in one tick (after a long sleep) refresh the store once, not once each.
  let refreshQueued = false;
  function refreshSoon(): void {
    if (refreshQueued) return;
    refreshQueued = true;
    queueMicrotask(() => {
      refreshQueued = false;
      store.getState().refresh();
    });
  }

  function inAppActions(item: ReminderItem) {
    const s = () => store.getState();
    if (item.kind === "event") {
      const n = engine?.nextSnoozeMinutes(item.id) ?? 10;
      return [
        { label: "完成", onAction: () => s().done(item.id) },
        { label: "稍后 " + n + " 分钟", onAction: () => s().snooze(item.id) },
        {
          label: "打开",
          onAction: () => {
            s().opened(item.id);
            reminderPorts().setView("today");
          },
        },
      ];
    }
    if (item.kind === "todo") {
      return [
        { label: "勾掉", onAction: () => s().done(item.id) },
        {
          label: "顺延到明天",
          onAction: () => {
            s().dismiss(item.id, "顺延到明天");
            if (item.refId) schedule.getState().postponeTodo(item.refId, "提醒里顺延的");
          },
        },
      ];
    }
    return undefined;
  }

  function onBrief(kind: "daily_brief" | "daily_review"): void {
    const care = careRules();
    const p = reminderPorts();
    const { events, todos } = schedule.getState();
    if (kind === "daily_brief") {
      track("brief_shown", { kind });
      p.pushBrief("morning", care.briefTime);
      const brief = morningBrief(p.prefs().nickname, events, todos, weather.cached());
      ports().pushToast({ text: brief.title, icon: "bell", ttl: 9000 });
      return;
    }
    p.pushBrief("review", care.reviewTime);
    const review = eveningReview(events, todos);
    if (review.undone > 0) {
      ports().pushToast({
        text: review.text,
        ttl: 9000,
        actionLabel: "全部顺延",
        onAction: () => {
          const postponed = schedule.getState().postponeAllUndone();
          track("review_confirmed", { postponed, undone: review.undone });
        },
      });
    } else {
      ports().pushToast({
        text: review.text,
        ttl: 9000,
        actionLabel: "知道了",
        onAction: () => track("review_confirmed", { postponed: 0, undone: 0 }),
      });
    }
  }

  function engineOps(): EngineOps {
    return {
      now,
      notify,
      inApp,
      quiet: () => {
        const c = careRules();
        return { start: c.quietStart, end: c.quietEnd, meeting: c.meeting };
      },
      eventsToday: () => dayReader.eventsOn(schedule.getState().events, Date.now(), careRules().todoRemindTime),
      todosToday: () => dayReader.todosOn(schedule.getState().todos, Date.now(), careRules().todoRemindTime),
      care: careRules,
      briefContent: () => {
        const { events, todos } = schedule.getState();
        return morningBrief(reminderPorts().prefs().nickname, events, todos, weather.cached());
      },
      sittingMin: () => Math.floor(sitting.total / MIN),
      resetSitting: () => {
        sitting.total = 0;
      },
      onBrief,
      load: (day) => lists.get(day),
      save: saveList,
      adopt: (item) => (syncHook ? syncHook(item) : item),
      forgotten: schedule.registries.isForgotten,
      occurrenceBackAt: schedule.registries.occurrenceBackAt,
    };
  }

  // ---- the store ----

  const store = create<RemindersState>()((set, get) => ({
    items: [],
    care: { ...CARE_DEFAULTS },
    pausedUntil: 0,
    hydrated: false,

    async hydrate() {
      let stored: unknown;
      try {
        stored = await (await ports().getRepo()).get(CARE_KEY);
      } catch {
        stored = undefined;
      }
      const care = { ...CARE_DEFAULTS, ...(stored && typeof stored === "object" ? (stored as Partial<CareRules>) : {}) };
      set({ care, hydrated: true });
    },

    setCare(patch) {
      const prev = get().care;
      const care = { ...prev, ...patch };
      if (
        (patch.waterEveryH !== undefined && patch.waterEveryH !== prev.waterEveryH) ||
        (patch.water !== undefined && patch.water !== prev.water) ||
        (patch.careEnabled !== undefined && patch.careEnabled !== prev.careEnabled)
      )
        care.waterScheduleFrom = Date.now();
      set({ care });
      void careQueue().run(CARE_KEY, care).catch(() => undefined);
      if ("city" in patch) void weather.line(care.city);
      engine?.rebuild();
      get().refresh();
    },

    done(id) {
      const item = engine?.item(id);
      track("reminder_interacted", { kind: item?.kind, action: "done", delay: delayOf(item) });
      engine?.done(id);
      if (item?.kind === "todo" && item.refId && liveOpenTodo(item.refId)) schedule.getState().toggleTodo(item.refId);
      if (item?.kind === "event" && item.refId) {
        const day = dayKey(item.at ?? item.fireAt);
        const ev = schedule.getState().events.find((e) => e.id === item.refId);
        if (ev && !isDoneOn(ev, day)) schedule.getState().toggleEventDone(item.refId, day);
      }
      get().refresh();
    },

    dismiss(id, note) {
      engine?.dismiss(id, note);
      get().refresh();
    },

    heldAt: (t) => engine?.held(t) ?? false,

    restore(id) {
      const ok = engine?.restore(id) ?? false;
      get().refresh();
      return ok;
    },

    stepSnapshot: (id) => engine?.stepSnapshot(id) ?? null,

    revertStep(id, before, after) {
      if (!before || !after || !engine) return false;
      const ok = engine.revertStep(id, before, after);
      get().refresh();
      return ok;
    },

    opened(id) {
      const item = engine?.item(id);
      track("reminder_interacted", { kind: item?.kind, action: "open", delay: delayOf(item) });
    },

    skipOnce(id) {
      const item = engine?.item(id);
      track("reminder_interacted", { kind: item?.kind, action: "skip", delay: delayOf(item) });
      if (!engine) return;
      const before = engine.stepSnapshot(id);
      engine.skipOnce(id);
      const after = engine.stepSnapshot(id);
      get().refresh();
      undoToast("这一次不提醒了 —— 规则没变", id, before, after);
    },

    snooze(id, minutes, silent) {
      const item = engine?.item(id);
      track("reminder_interacted", { kind: item?.kind, action: "snooze", delay: delayOf(item) });
      const m = Math.max(1, Math.round(minutes ?? engine?.nextSnoozeMinutes(id) ?? 10));
      if (!engine) return null;
      const before = engine.stepSnapshot(id);
      const got = engine.snooze(id, m);
      const after = engine.stepSnapshot(id);
      get().refresh();
      if (silent) return got;
      const now = engine.item(id);
      if (now?.state === "snoozed" && now.snoozeUntil !== undefined) {
        const text =
          Math.abs(now.snoozeUntil - (Date.now() + m * MIN)) <= 60_000 ? "好," + m + " 分钟后再提醒你" : "好,推到 " + hhmm(now.snoozeUntil);
        undoToast(text, id, before, after);
      } else {
        ports().pushToast({ text: now?.note || "这条今天不再提醒了", icon: "bell" });
      }
      return got;
    },

    pause(minutes = 60) {
      engine?.pause(minutes);
      get().refresh();
      const until = Date.now() + minutes * MIN;
      set({ pausedUntil: until });
      void pauseQueue().run(PAUSE_KEY, until).catch(() => undefined);
      ports().pushToast({ text: "提醒已暂停," + hhmm(until) + " 恢复", icon: "bell" });
    },

    resume() {
      engine?.resume();
      get().refresh();
      set({ pausedUntil: 0 });
      void pauseQueue().run(PAUSE_KEY, 0).catch(() => undefined);
    },

    refresh() {
      if (!engine) return;
      set({ items: engine.list(), pausedUntil: engine.pausedUntilAt() });
    },
  }));

  function undoToast(text: string, id: string, before: StepSnapshot | null, after: StepSnapshot | null): void {
    toastWithUndo(
      text,
      () => !!after && JSON.stringify(engine?.stepSnapshot(id)) === JSON.stringify(after),
      () => (before && after ? store.getState().revertStep(id, before, after) : false),
      { icon: "bell" },
    );
  }

  // ---- toast buttons and the tray ----

  function handleAction(id: string, verb: string, atMs?: number): void {
    const s = store.getState();
    const p = reminderPorts();
    if (verb === "done") {
      if (id.startsWith("td:")) {
        const todoId = todoIdOf(id);
        if (liveOpenTodo(todoId)) schedule.getState().toggleTodo(todoId);
      }
      s.done(id);
    } else if (verb === "snooze") {
      const minutes = atMs !== undefined ? Math.round((atMs + 600_000 - Date.now()) / MIN) : undefined;
      s.snooze(id, minutes, true);
    } else if (verb === "postpone") {
      if (id.startsWith("td:")) schedule.getState().postponeTodo(todoIdOf(id), "toast");
      s.dismiss(id, "已顺延到明天");
    } else {
      s.opened(id);
      void p.platform.showMain().catch(() => undefined);
      p.setView(id.startsWith("ev:") ? "today" : id.startsWith("focus:") ? "focus" : "reminders");
    }
  }

  function dismissFor(refId: string, note: string): void {
    if (!engine) return;
    for (const it of engine.list())
      if (it.refId === refId && it.state !== "done" && it.state !== "skipped") engine.dismiss(it.id, note);
    store.getState().refresh();
  }

  function sendTrayToday(): void {
    const lines = trayTodayLines(schedule.getState().events, Date.now());
    void reminderPorts().platform.setTrayToday(lines).catch(() => undefined);
  }

  // ---- start ----

  async function boot(): Promise<void> {
    const s = store.getState();
    await s.hydrate();
    schedule.registries.setDefaultLead(() => store.getState().care.defaultRemindMin);
    const repo = await ports().getRepo();
    const t = Date.now();
    for (let back = 0; back <= CARRY_DAYS; back++) {
      const day = dayKey(dayjs(t).subtract(back, "day").valueOf());
      let list: unknown;
      try {
        list = await repo.get(listKey(day));
      } catch {
        list = undefined;
      }
      lists.set(day, Array.isArray(list) ? (list as ReminderItem[]) : []);
    }
    let pauseEnd = 0;
    try {
      pauseEnd = Number(await repo.get(PAUSE_KEY)) || 0;
    } catch {
      pauseEnd = 0;
    }
    const minutesLeft = Math.ceil((pauseEnd - Date.now()) / MIN);
    const eng = (engine = new ReminderEngine(engineOps()));
    if (minutesLeft > 0) eng.pause(minutesLeft);
    // The page's own 30 s tick; the store shows what each tick changed (a held item changes no toast).
    eng.start(TICK_MS, false);
    const timer = setInterval(() => {
      engine?.tick();
      store.getState().refresh();
    }, TICK_MS);
    s.refresh();
    if (minutesLeft > 0) store.setState({ pausedUntil: eng.pausedUntilAt() });

    sendTrayToday();
    let last = schedule.getState();
    const p = reminderPorts();
    stops = [
      () => clearInterval(timer),
      schedule.subscribe((state) => {
        if (state.events === last.events && state.todos === last.todos) return;
        last = state;
        engine?.rebuild();
        store.getState().refresh();
        sendTrayToday();
      }),
      p.platform.onPauseReminders(() => store.getState().pause(60)),
      p.platform.onReminderAction((id, verb) => handleAction(id, verb)),
      p.onShellTick(() => {
        engine?.tick();
        store.getState().refresh();
      }),
      p.onWindowFocus(() => {
        if (trayCare === 0) return;
        trayCare = 0;
        void p.platform.setTrayCare(null, 0).catch(() => undefined);
      }),
      keyWatch(),
    ];
    void weather.line(store.getState().care.city);
  }

  function keyWatch(): () => void {
    if (typeof window === "undefined") return () => {};
    const onKey = () => {
      lastKeyAt = Date.now();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }

  return Object.assign(store, {
    /** Boots the store's engine; a second call does nothing. */
    start(): Promise<void> {
      if (!started) started = boot();
      return started;
    },
    /** Stops the engine and its listeners (before the data is wiped); the store keeps its state. */
    stop(): void {
      engine?.stop();
      for (const stop of stops) stop();
      stops = [];
    },
    /** Writes every day list that is not written yet. */
    flushLists,
    /** Waits for the rules and pause writes queued so far and writes every unwritten day list. */
    async flush(): Promise<void> {
      await Promise.all([careQueue().settled(), pauseQueue().settled(), flushLists()]);
    },
    /** Writes the rules now; rejects when the write fails. */
    saveCare: (): Promise<void> => careQueue().run(CARE_KEY, store.getState().care),
    /** Writes the pause now; rejects when the write fails. */
    savePause: (): Promise<void> => pauseQueue().run(PAUSE_KEY, store.getState().pausedUntil),
    /** Minutes of continuous use, as the sitting rule counts them. */
    sittingMinutes: (): number => Math.floor(sitting.total / MIN),
    dayReader,
    /** A toast button or the tray's pause: verb "done", "snooze", "postpone", anything else opens. */
    handleAction,
    /** Dismisses every open reminder of an event or to-do (completed, postponed or deleted elsewhere). */
    dismissFor,
    syncRecords: (): ReminderSyncRecord[] => engine?.syncRecords() ?? [],
    applySynced(records: readonly ReminderSyncRecord[]): number {
      const n = engine?.applySynced(records) ?? 0;
      if (n) store.getState().refresh();
      return n;
    },
    setSyncHook(fn: ((item: ReminderItem) => ReminderItem) | null): void {
      syncHook = fn;
    },
    /** The running engine (views and tests read its list through the store). */
    engine: (): ReminderEngine | null => engine,
  });
}

export type RemindersStore = ReturnType<typeof createRemindersStore>;

/** The page's reminder store. */
export const useReminders: RemindersStore = createRemindersStore();

export const startReminders = () => useReminders.start();
export const stopReminders = () => useReminders.stop();
export const flushReminderLists = () => useReminders.flushLists();
export const flushReminders = () => useReminders.flush();
export const saveCareRules = () => useReminders.saveCare();
export const saveReminderPause = () => useReminders.savePause();
export const sittingMinutes = () => useReminders.sittingMinutes();
export const handleReminderAction = (id: string, verb: string, atMs?: number) => useReminders.handleAction(id, verb, atMs);
export const dismissRemindersFor = (refId: string, note: string) => useReminders.dismissFor(refId, note);
export const reminderStatesForSync = () => useReminders.syncRecords();
export const applySyncedReminderStates = (records: readonly ReminderSyncRecord[]) => useReminders.applySynced(records);
export const setReminderSyncHook = (fn: ((item: ReminderItem) => ReminderItem) | null) => useReminders.setSyncHook(fn);
export const reminderEngine = () => useReminders.engine();

/** The page store's day reader (today's events and to-dos, tomorrow's occurrences). */
export const dayReader = useReminders.dayReader;

export function eventsOn(events: readonly ScheduleEvent[], t: number, care: CareRules): TodayEvent[] {
  return dayReader.eventsOn(events, t, care.todoRemindTime);
}

export function todosOn(todos: readonly Todo[], t: number, care: CareRules): TodayTodo[] {
  return dayReader.todosOn(todos, t, care.todoRemindTime);
}

/** Today's occurrences for the tray: the first three as "HH:mm title". */
export function trayTodayLines(events: readonly ScheduleEvent[], t: number): string[] {
  return occurrencesOn(events, t)
    .slice()
    .sort((a, b) => Date.parse(a.startAt) - Date.parse(b.startAt))
    .slice(0, 3)
    .map((o) => dayjs(o.startAt).format("HH:mm") + " " + o.event.title);
}

export interface StatusLabel {
  text: string;
  colour: "success" | "warning" | "faint" | "slot" | "secondary" | "line-strong";
}

export function reminderStatusLabel(item: ReminderItem, t: number = Date.now()): StatusLabel {
  switch (item.state) {
    case "done":
      return { text: "已勾掉", colour: "success" };
    case "snoozed":
      return { text: hhmm(item.snoozeUntil ?? item.fireAt) + " 再响", colour: "warning" };
    case "skipped":
      return { text: item.note || "已跳过", colour: "faint" };
    case "quiet_held": {
      const base =
        { meeting: "会议期间先压住", paused: "暂停期间先压住", carried: "昨天没送到,等补发", quiet: "勿扰期间先压住" }[item.heldBy ?? "quiet"];
      return { text: base + (item.kind === "daily_brief" ? "(午后就不补了)" : ""), colour: "slot" };
    }
    case "pending":
      return item.fireAt > t ? { text: "还没到", colour: "secondary" } : { text: "还没响,等补发", colour: "warning" };
    default: {
      const label = lateLabel(item, t);
      return label ? { text: label, colour: "warning" } : { text: "没理", colour: "line-strong" };
    }
  }
}
