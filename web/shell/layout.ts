// The application shell's decisions, apart from the page: which shell, the chat column, the rail's
// badges, the status chips, the account banner and the on-screen keyboard's height.
import type { FocusSession } from "../focus/focusRules";
import type { ReminderItem } from "../planner/reminders/types";
import { accountBannerKind, type GateInput } from "./gate";
import type { AppView } from "./views";

export type ShellLayout = "desktop" | "phone-web" | "mobile-app";

export const PHONE_BREAKPOINT = 760;
export const CHAT_OPEN_FROM = 1100;
export const CHAT_WIDTH = 356;

export function pickShellLayout(nativeMobile: boolean, width: number): ShellLayout {
  if (nativeMobile) return "mobile-app";
  return width < PHONE_BREAKPOINT ? "phone-web" : "desktop";
}

/** The chat column beside a workspace view: none on phones, else collapsed unless wide or toggled open. */
export function chatColumn(width: number, override: boolean | null): "none" | "open" | "collapsed" {
  if (width < PHONE_BREAKPOINT) return "none";
  const collapsed = override ?? width < CHAT_OPEN_FROM;
  return collapsed ? "collapsed" : "open";
}

export interface RailItem {
  key: AppView;
  label: string;
}

export const RAIL_ITEMS: readonly RailItem[] = [
  { key: "today", label: "清单" },
  { key: "focus", label: "专注" },
  { key: "goals", label: "目标" },
  { key: "habits", label: "习惯" },
  { key: "reminders", label: "提醒" },
  { key: "settings", label: "设置" },
];

export type PhoneTab = "today" | "focus" | "chat" | "goals" | "habits";

export const PHONE_TABS: readonly { id: PhoneTab; label: string }[] = [
  { id: "today", label: "清单" },
  { id: "focus", label: "专注" },
  { id: "chat", label: "说一句" },
  { id: "goals", label: "目标" },
  { id: "habits", label: "习惯" },
];

/** The phone's first tab for a view: focus, goals and habits are tabs; everything else opens on today. */
export function phoneTabOf(view: AppView): PhoneTab {
  return view === "focus" || view === "goals" || view === "habits" ? view : "today";
}

/** The reminders item's dot: a pending reminder whose time has come, or one held by quiet hours. */
export function remindersDue(items: readonly Pick<ReminderItem, "state" | "fireAt">[], now: number): boolean {
  return items.some((r) => r.state === "quiet_held" || (r.state === "pending" && r.fireAt <= now));
}

/** The rail's focus badge: "歇" during a break, the session's minutes (pauses excluded, at least 1) + "分". */
export function focusBadgeText(active: FocusSession | null, breakAt: number | null, now: number): string | null {
  if (active) {
    const paused = active.pausedMs + (active.pausedAt != null ? Math.max(0, now - active.pausedAt) : 0);
    const minutes = Math.max(1, Math.floor((now - active.startAt - paused) / 60_000));
    return minutes + "分";
  }
  if (breakAt != null && breakAt > now) return "歇";
  return null;
}

export const OFFLINE_TIP = "离线:云端对话暂不可用,日程和提醒不受影响";
export const LOCAL_MODEL_TIP = "正在用本机模型回答";
export const PRIVACY_TIP_HEAD = "隐私模式开着:";

export interface ChipInput {
  privacyMode: boolean;
  offline: boolean;
  syncOn: boolean;
  /** The last model route's kind, when some turn has been routed. */
  lastRouteKind: string | null;
  localReady: boolean;
  privacyNotice: string;
  privacySyncWarning: string;
}

export type ChipKind = "privacy" | "offline" | "local";

export function statusChips(c: ChipInput): { kind: ChipKind; tip: string }[] {
  const chips: { kind: ChipKind; tip: string }[] = [];
  if (c.privacyMode) {
    chips.push({ kind: "privacy", tip: PRIVACY_TIP_HEAD + c.privacyNotice + (c.syncOn ? c.privacySyncWarning : "") });
  }
  if (c.offline) chips.push({ kind: "offline", tip: OFFLINE_TIP });
  const local = c.lastRouteKind != null ? c.lastRouteKind === "local" : (c.privacyMode || c.offline) && c.localReady;
  if (local) chips.push({ kind: "local", tip: LOCAL_MODEL_TIP });
  return chips;
}

export type BannerKind = "me-failed" | "zero" | "invite";

/** At most one account banner, only when the cloud service is configured. */
export function accountBanner(
  g: GateInput,
  me: { state: "idle" | "syncing" | "ok" | "failed"; dismissed: boolean },
): BannerKind | null {
  if (!g.enabled) return null;
  if (g.authed && me.state === "failed" && !me.dismissed) return "me-failed";
  return accountBannerKind(g);
}

/** "TEST" or "DEV" for the build channel; nothing for "prod". */
export function channelBadgeText(channel: string): string | null {
  if (channel === "prod") return null;
  return channel === "test" ? "TEST" : "DEV";
}

/** The on-screen keyboard's height: what the visual viewport leaves of the window below it. */
export function keyboardInset(
  viewportHeight: number | null | undefined,
  offsetTop: number,
  innerHeight: number,
): number {
  if (viewportHeight == null || !Number.isFinite(viewportHeight)) return 0;
  return Math.max(0, Math.round(innerHeight - viewportHeight - offsetTop));
}
