// The record each subsystem gives the application root, and the steps that read a list of them:
// loading, starting, wiring, flushing at quit and export, and the views the shells show.
import { createElement, lazy, Suspense, useState, type ComponentType } from "react";
import type { Platform } from "./platformTypes";
import type { AppView } from "./views";
import type { WindowKind } from "./windows";

export type RootKind = "main" | "mini";

/** One store's flush: write everything queued now. `key` orders the failure labels. */
export interface StoreFlush {
  key: string;
  /** Chinese label shown when this store's write failed. */
  label: string;
  run(): Promise<void>;
}

/** What `wire` gets from the root. */
export interface WireContext {
  platform: Platform;
  /** Whether the sign-in screen is up now. */
  gateVisible(): boolean;
}

/** A page of the main window: `workspace` pages sit beside the chat column. */
export interface ViewPage {
  component: ComponentType;
  workspace?: boolean;
}

export interface ChatPaneProps {
  collapsed: boolean;
  onToggle(): void;
  /** Phone layouts: the chat tab's behaviour. */
  compact?: boolean;
}

/** The rail's sync badge: the display state, its foot line, its tooltip card and its click. */
export interface SyncBadgeState {
  display: string;
  /** The status line under the icon. */
  line: string;
  tip: { k: string; v: string; d: string; cta?: string };
  /** Why a sync cannot run now, when it cannot. */
  blocked: string | null;
  /** Starts a sync now; true when one actually started. */
  syncNow(): boolean;
}

/** What a subsystem shows; each slot is filled by at most one subsystem. */
export interface SubsystemViews {
  pages?: Partial<Record<AppView, ViewPage>>;
  /** The chat column beside the workspace pages. */
  chatPane?: ComponentType<ChatPaneProps>;
  /** The sign-in screen while the entry gate is up. */
  signIn?: ComponentType<{ forced: boolean }>;
  /** The first-use dialog (shown by the shell's onboarding host). */
  onboarding?: ComponentType;
  /** The app's full-screen chat session list, opened from the chat tab. */
  sessionList?: ComponentType<{ onClose(): void }>;
  /** The rail's and the phone header's search button. */
  searchButton?: ComponentType;
  /** The mini bar window's whole page. */
  miniBar?: ComponentType;
  /** The focus window's whole page. */
  focusWindow?: ComponentType;
  /** The sync badge's state from the synchronisation status model (a hook, called on every render). */
  useSyncBadge?: () => SyncBadgeState | null;
}

export interface Subsystem {
  name: string;
  /** The windows it runs in; `connect`, `load` and `start` run only there. */
  windows: readonly WindowKind[];
  /** Joins its ports to the other subsystems; runs before the first render in each of its windows. */
  connect?(): void;
  /** Reads its stored documents (all loads run at once; a failed one does not stop the others). */
  load?(): Promise<unknown>;
  /** Its stores' flushes, run before an export and before the program quits. */
  flush?: readonly StoreFlush[];
  /** Background work after every load has settled, in list order, each awaited; may return its stop. */
  start?(): unknown;
  /** The main window's listeners and hooks, installed at mount; returns their removal. */
  wire?(ctx: WireContext): () => void;
  views?: SubsystemViews;
}

/** A list entry whose record is imported only in the windows it names (they must match the record's). */
export interface LazySubsystem {
  windows: readonly WindowKind[];
  record(): Promise<Subsystem>;
}

export type SubsystemEntry = Subsystem | LazySubsystem;

export function lazySubsystem(windows: readonly WindowKind[], record: () => Promise<Subsystem>): LazySubsystem {
  return { windows, record };
}

const isLazy = (e: SubsystemEntry): e is LazySubsystem => "record" in e;

/** The records of the entries that run in `kind` and need no import, in list order. */
export function eagerEntries(list: readonly SubsystemEntry[], kind: WindowKind): Subsystem[] {
  return inWindow(list.filter((e): e is Subsystem => !isLazy(e)), kind);
}

/** The records of the entries that run in `kind`, in list order; lazy ones are imported now, together. */
export async function resolveEntries(list: readonly SubsystemEntry[], kind: WindowKind): Promise<Subsystem[]> {
  const mine = list.filter((e) => e.windows.includes(kind));
  return Promise.all(
    mine.map(async (e) => {
      if (!isLazy(e)) return e;
      const s = await e.record();
      if (s.windows.join() !== e.windows.join())
        throw new Error("subsystem " + s.name + " runs in " + s.windows.join() + ", its list entry says " + e.windows.join());
      return s;
    }),
  );
}

/**
 * A view whose code is imported at its first render (or by `preload`), inside its own Suspense
 * boundary; one mounted after its code has arrived draws at once, without the empty fallback.
 */
export type LazyView<P extends object> = ComponentType<P> & { preload(): Promise<unknown> };

export function lazyView<P extends object = object>(load: () => Promise<ComponentType<P>>): LazyView<P> {
  let loading: Promise<{ default: ComponentType<P> }> | undefined;
  let loaded: ComponentType<P> | undefined;
  const preload = () =>
    (loading ??= load().then((c) => {
      loaded = c;
      return { default: c };
    }));
  const Lazy = lazy(preload);
  const View = (props: P) => {
    // Fixed per mounted view, so that it never swaps its subtree (and loses its state).
    const [Ready] = useState(() => loaded);
    return Ready ? createElement(Ready, props) : createElement(Suspense, { fallback: null }, createElement(Lazy, props));
  };
  return Object.assign(View, { preload });
}

/** Every view of the collected views, pages first. */
export function viewComponents(views: ShellViews): unknown[] {
  const { pages, ...slots } = views;
  return [...Object.values(pages).map((p) => p?.component), ...Object.values(slots)];
}

/** Imports the view's code if it is lazy; settles once it has arrived or failed. */
export function preloadView(view: unknown): Promise<unknown> {
  const preload = (view as Partial<LazyView<object>> | undefined)?.preload;
  return typeof preload === "function"
    ? preload().catch((err) => console.error("[start] view failed to load:", err))
    : Promise.resolve();
}

/** Starts importing those of the given views that are lazy. */
export function preloadViews(list: readonly unknown[]): void {
  for (const v of list) void preloadView(v);
}

export function inWindow(list: readonly Subsystem[], kind: WindowKind): Subsystem[] {
  return list.filter((s) => s.windows.includes(kind));
}

/** Runs every `connect` of the window's subsystems, in list order. */
export function connectAll(list: readonly Subsystem[], kind: WindowKind): void {
  for (const s of inWindow(list, kind)) s.connect?.();
}

/** Loads every store of the window at once; a failed load does not stop the others. */
export async function loadAll(list: readonly Subsystem[], kind: RootKind): Promise<void> {
  const loading = inWindow(list, kind).filter((s) => s.load);
  const results = await Promise.allSettled(loading.map((s) => s.load!()));
  results.forEach((r, i) => {
    if (r.status === "rejected") console.error("[store] load failed:", loading[i].name, r.reason);
  });
}

/** Runs the start steps in order, each awaited; collects their stop functions. */
export async function startAll(
  list: readonly Subsystem[],
  kind: RootKind,
  stops: Array<() => void>,
  alive: () => boolean,
): Promise<void> {
  for (const s of inWindow(list, kind)) {
    if (!s.start) continue;
    if (!alive()) return;
    try {
      const stop = await s.start();
      if (typeof stop === "function") {
        if (alive()) stops.push(stop as () => void);
        else (stop as () => void)();
      }
    } catch (err) {
      console.error("[start] step failed:", s.name, err);
    }
  }
}

/** Installs the main window's wiring of every subsystem; returns the removal of all of it. */
export function wireAll(list: readonly Subsystem[], ctx: WireContext): () => void {
  const offs: Array<() => void> = [];
  for (const s of inWindow(list, "main")) {
    if (!s.wire) continue;
    try {
      const off = s.wire(ctx);
      if (typeof off === "function") offs.push(off);
    } catch (err) {
      console.error("[start] wiring failed:", s.name, err);
    }
  }
  return () => offs.reverse().forEach((off) => off());
}

/** Every store flush of the list, ordered by `order` (keys not in it last, in list order). */
export function storeFlushes(list: readonly Subsystem[], order: readonly string[] = []): StoreFlush[] {
  const all = list.flatMap((s) => s.flush ?? []);
  const rank = (f: StoreFlush) => {
    const i = order.indexOf(f.key);
    return i < 0 ? order.length : i;
  };
  return all
    .map((f, i) => ({ f, i }))
    .sort((a, b) => rank(a.f) - rank(b.f) || a.i - b.i)
    .map(({ f }) => f);
}

export type ShellViews = SubsystemViews & { pages: Partial<Record<AppView, ViewPage>> };

/** The views of the list together; a slot filled twice is a wiring mistake and throws. */
export function collectViews(list: readonly Subsystem[]): ShellViews {
  const out: ShellViews = { pages: {} };
  const owner = new Map<string, string>();
  const claim = (slot: string, by: string) => {
    const had = owner.get(slot);
    if (had) throw new Error("view slot " + slot + " is filled by both " + had + " and " + by);
    owner.set(slot, by);
  };
  for (const s of list) {
    const { pages, ...slots } = s.views ?? {};
    for (const [view, page] of Object.entries(pages ?? {})) {
      claim("page:" + view, s.name);
      out.pages[view as AppView] = page;
    }
    for (const [slot, view] of Object.entries(slots)) {
      if (!view) continue;
      claim(slot, s.name);
      (out as unknown as Record<string, unknown>)[slot] = view;
    }
  }
  return out;
}
