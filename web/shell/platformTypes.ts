import type { FocusMiniCmd } from "./windows";

export interface Capabilities {
  tray: boolean;
  hotkey: boolean;
  autostart: boolean;
  updater: boolean;
  mini: boolean;
  localAi: boolean;
  nativeReminders: boolean;
}

export type OsPlatform = "windows" | "macos" | "linux" | "android" | "ios" | "unknown" | (string & {});

export interface ReminderNotice {
  id: string;
  kind: string;
  title: string;
  body: string;
  intrusive?: boolean;
}

export interface LocalAiStatus {
  runtime_ready: boolean;
  model_ready: boolean;
  running: boolean;
  base_url: string;
}

export type UpdateCheck = "latest" | "unavailable" | { version: string; apply: () => Promise<void> };

export type Unsubscribe = () => void;

export interface UndoCreateOptions {
  replacedBy?: string;
}

export interface Platform {
  readonly kind: string;
  readonly os: OsPlatform;
  readonly capabilities: Capabilities;

  syncNativeReminders(items: unknown[]): Promise<void>;
  setNativeQuietHours(quiet: unknown): Promise<void>;
  drainNativeActions(): Promise<{ actions: unknown[] }>;
  cancelAllNativeReminders(): Promise<void>;
  exactAlarm: {
    status(): Promise<{ supported: boolean; canSchedule: boolean }>;
    openSettings(): Promise<void>;
  };

  notify(title: string, body: string): Promise<void>;
  notifyReminder(r: ReminderNotice): Promise<void>;
  scheduleFocusToast(t: { at: number; title: string; body: string }): Promise<boolean>;
  cancelFocusToast(): Promise<void>;
  claimFocusToast(atMs: number): Promise<boolean>;
  onDeepLink(cb: (urls: string[]) => void): Unsubscribe;
  processMemoryMb(): Promise<number>;
  getActiveHotkey(): Promise<string>;
  onReminderAction(cb: (id: string, verb: string) => void): Unsubscribe;
  setTrayToday(items: string[]): Promise<void>;
  setTrayCare(text: string | null | undefined, count?: number): Promise<void>;
  onOpenSettings(cb: () => void): Unsubscribe;

  localAi: {
    status(): Promise<LocalAiStatus>;
    install(): Promise<void>;
    onProgress(cb: (stage: string, percent: number) => void): Unsubscribe;
    start(): Promise<string>;
    stop(): Promise<void>;
  };

  checkUpdate(): Promise<UpdateCheck>;
  setAutostart(on: boolean): Promise<void>;
  isAutostartEnabled(): Promise<boolean | undefined>;
  onFocusLost?(cb: () => void): Unsubscribe;
  hideWindow(): Promise<void>;
  showMain(): Promise<void>;
  sayInMain(text: string): Promise<void>;
  onSayFromMini(cb: (text: string) => void): Unsubscribe;
  addDraftInMain(draft: unknown, source: unknown): Promise<string>;
  onAddDraftFromMini(cb: (draft: unknown, source: unknown) => unknown): Unsubscribe;
  undoCreateInMain(kind: string, id: string, opts?: UndoCreateOptions): Promise<void>;
  onUndoCreateFromMini(cb: (kind: string, id: string, opts: UndoCreateOptions) => void): Unsubscribe;
  setMiniPos(pos: string): Promise<void>;
  applyHotkey(hotkey: string): Promise<void>;
  openExternal(url: string): Promise<void>;
  onPauseReminders(cb: () => void): Unsubscribe;
  onQuitRequested(cb: () => void): Unsubscribe;
  onMiniToggled(cb: (payload: unknown) => void): Unsubscribe;

  // The focus window exists only on the desktop.
  showFocusMini?(foreground?: boolean): Promise<void>;
  isMainAway?(): Promise<boolean>;
  emitFocusMini?(state: unknown): Promise<void>;
  onFocusMiniState?(cb: (state: unknown) => void): Unsubscribe;
  sendFocusMiniCmd?(cmd: FocusMiniCmd): Promise<void>;
  onFocusMiniCmd?(cb: (cmd: FocusMiniCmd) => void): Unsubscribe;
  trackFocusMiniPosition?(): Unsubscribe;
  setFocusMiniOnTop?(pinned: boolean): Promise<void>;
}

const NONE: Capabilities = {
  tray: false,
  hotkey: false,
  autostart: false,
  updater: false,
  mini: false,
  localAi: false,
  nativeReminders: false,
};

export function isMobileOs(os: OsPlatform): boolean {
  return os === "ios" || os === "android";
}

/** Capabilities by adapter kind and operating system. */
export function capabilitiesFor(desktop: boolean, os: OsPlatform): Capabilities {
  if (!desktop) return { ...NONE };
  if (isMobileOs(os)) return { ...NONE, nativeReminders: true };
  return { tray: true, hotkey: true, autostart: true, updater: true, mini: true, localAi: true, nativeReminders: false };
}

/** The shell's platform name when known, else a guess from the user agent. */
export function detectOs(shellPlatform: string | undefined, userAgent: string): OsPlatform {
  if (shellPlatform) return shellPlatform;
  if (/android/i.test(userAgent)) return "android";
  if (/iPhone|iPad|iPod/i.test(userAgent)) return "ios";
  return "unknown";
}

/** "Ctrl+Alt+Space" → "ctrl+alt+space"; "Win" becomes "super". */
export function normalizeHotkey(hotkey: string): string {
  return hotkey
    .split("+")
    .map((part) => (part === "Win" ? "super" : part))
    .join("+")
    .toLowerCase();
}

export const DESKTOP_KIND = "desktop";
export const MOCK_KIND = "mock";
