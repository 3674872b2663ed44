// The desktop's left rail: the assistant mark, search, the six views, and at the foot the focus
// badge, the status chips, the sync badge and the avatar.
import {
  Bell,
  CalendarCheck,
  Check,
  Cloud,
  CloudOff,
  Cpu,
  ListChecks,
  Loader2,
  Lock,
  Settings,
  Target,
  Timer,
  TriangleAlert,
  WifiOff,
  type LucideIcon,
} from "lucide-react";
import { useEffect, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { useLocalAi } from "../../assistant/localAi";
import { useAccount } from "../../data/cloud/useAccount";
import { useApp } from "../../data/prefs";
import { PRIVACY_SYNC_WARNING, PRIVATE_TURN_NOTICE } from "../../data/settings/privacyTexts";
import { useFocus } from "../../focus/focusStore";
import { useReminders } from "../../planner/reminders";
import { Avatar, AssistantMark } from "../../ui";
import { cx } from "../../ui/marks";
import { useToasts } from "../../ui/toasts";
import { focusBadgeText, RAIL_ITEMS, remindersDue, statusChips, type ChipKind } from "../layout";
import { useNav } from "../navigation";
import type { SyncBadgeState } from "../subsystem";
import type { AppView } from "../views";
import { useShellViews } from "./views";

export const RAIL_ICONS: Record<AppView, LucideIcon> = {
  today: ListChecks,
  focus: Timer,
  goals: Target,
  habits: CalendarCheck,
  reminders: Bell,
  settings: Settings,
};

/** The clock, re-read every 30 s (the rail's badges change with time). */
function useClock(everyMs = 30_000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const id = setInterval(() => setNow(Date.now()), everyMs);
    return () => clearInterval(id);
  }, [everyMs]);
  return now;
}

export function useRemindersDot(now: number): boolean {
  const items = useReminders((s) => s.items);
  return remindersDue(items, now);
}

function FocusBadge() {
  const { active, breakAt } = useFocus(
    useShallow((s) => ({ active: s.active, breakAt: s.breakAt, tick: s.active?.lastTick })),
  );
  const now = useClock(active ? 1000 : 30_000);
  const text = focusBadgeText(active, breakAt, now);
  if (!text) return null;
  return (
    <button
      type="button"
      className={cx("rail-focus", !active && "is-break")}
      title={active ? "专注进行中" : "休息中"}
      onClick={() => useNav.getState().setView("focus")}
    >
      {text}
    </button>
  );
}

const CHIP_ICONS: Record<ChipKind, LucideIcon> = { privacy: Lock, offline: WifiOff, local: Cpu };

export function StatusChips() {
  const privacyMode = useApp((s) => s.privacyMode);
  const syncEnabled = useApp((s) => s.syncEnabled);
  const authed = useAccount((s) => s.authed);
  const { offline, lastRoute } = useNav(useShallow((s) => ({ offline: s.offline, lastRoute: s.lastRoute })));
  const localReady = useLocalAi((s) => s.ready);
  const chips = statusChips({
    privacyMode,
    offline,
    syncOn: authed && syncEnabled,
    lastRouteKind: lastRoute ? lastRoute.kind : null,
    localReady,
    privacyNotice: PRIVATE_TURN_NOTICE,
    privacySyncWarning: PRIVACY_SYNC_WARNING,
  });
  if (!chips.length) return null;
  return (
    <div className="rail-chips">
      {chips.map((c) => {
        const Icon = CHIP_ICONS[c.kind];
        return (
          <span key={c.kind} className={cx("rail-chip", "chip-" + c.kind)} title={c.tip} role="img" aria-label={c.tip}>
            <Icon size={14} aria-hidden="true" />
          </span>
        );
      })}
    </div>
  );
}

// The two states the shell knows without the synchronisation status model.
const ACCOUNT_ONLY: Record<"noaccount" | "off", SyncBadgeState> = {
  noaccount: {
    display: "noaccount",
    line: "还没登录",
    tip: {
      k: "多设备同步",
      v: "还没登录",
      d: "登录之后才能开同步。这台机器上的日程、待办、记忆一样不少。",
      cta: "去登录",
    },
    blocked: null,
    syncNow: () => false,
  },
  off: {
    display: "off",
    line: "还没开",
    tip: {
      k: "多设备同步",
      v: "还没开",
      d: "开了之后,日程、待办、记忆会在你登录的设备之间保持一致。传输与存储都加密,密钥由我们保管。",
      cta: "去打开",
    },
    blocked: null,
    syncNow: () => false,
  },
};

function useAccountOnlySync(): SyncBadgeState | null {
  const authed = useAccount((s) => s.authed);
  const syncEnabled = useApp((s) => s.syncEnabled);
  if (!authed) return ACCOUNT_ONLY.noaccount;
  if (!syncEnabled) return ACCOUNT_ONLY.off;
  return null;
}

const OPENS_SETTINGS = new Set(["noaccount", "off", "pending", "unsent"]);
const WARNING = new Set(["error", "offline", "unsent", "stale"]);

export function ctaText(cta: string): string {
  return cta.startsWith("点") ? cta : cta + " →";
}

function SyncIcon({ display }: { display: string }) {
  if (display === "busy") return <Loader2 size={17} className="spin" aria-hidden="true" />;
  if (WARNING.has(display)) return <TriangleAlert size={17} aria-hidden="true" />;
  if (display === "ok" || display === "connected") return <Check size={17} aria-hidden="true" />;
  if (display === "off") return <CloudOff size={17} aria-hidden="true" />;
  return <Cloud size={17} aria-hidden="true" />;
}

export function RailSyncBadge() {
  const fromModel = useShellViews().useSyncBadge;
  const model = fromModel ? fromModel() : null;
  const fallback = useAccountOnlySync();
  const state = fromModel ? model : fallback;
  const [tipOpen, setTipOpen] = useState(false);
  if (!state) return null;
  const onClick = () => {
    if (OPENS_SETTINGS.has(state.display)) {
      const nav = useNav.getState();
      nav.setSettingsFocus("sync");
      nav.setView("settings");
    } else if (state.blocked) {
      useToasts.getState().push({ text: state.blocked, icon: "bell", ttl: 3000 });
    } else if (state.syncNow()) {
      useToasts.getState().push({ text: "正在同步…", icon: "check", ttl: 2500 });
    }
  };
  return (
    <div className="rail-sync" onMouseEnter={() => setTipOpen(true)} onMouseLeave={() => setTipOpen(false)}>
      <button
        type="button"
        className={cx("rbtn", "rail-sync-btn", WARNING.has(state.display) && "is-warn")}
        data-sync={state.display}
        aria-label={state.tip.k + ":" + state.tip.v}
        aria-describedby="rail-sync-tip"
        onFocus={() => setTipOpen(true)}
        onBlur={() => setTipOpen(false)}
        onClick={onClick}
      >
        <SyncIcon display={state.display} />
      </button>
      <span className="rail-sync-line">{state.line}</span>
      <div id="rail-sync-tip" role="tooltip" className="rail-tip" hidden={!tipOpen}>
        <div className="rail-tip-k">{state.tip.k}</div>
        <div className="rail-tip-v">{state.tip.v}</div>
        <div className="rail-tip-d">{state.tip.d}</div>
        {state.tip.cta && <div className="rail-tip-cta">{ctaText(state.tip.cta)}</div>}
      </div>
    </div>
  );
}

export function LeftRail() {
  const view = useNav((s) => s.view);
  const nickname = useApp((s) => s.nickname);
  const now = useClock();
  const dot = useRemindersDot(now);
  const Search = useShellViews().searchButton;
  return (
    <nav className="rail" aria-label="主导航">
      <AssistantMark size={30} className="rail-mark" />
      {Search && <Search />}
      <div className="rail-items">
        {RAIL_ITEMS.map(({ key, label }) => {
          const Icon = RAIL_ICONS[key];
          const on = view === key;
          return (
            <button
              key={key}
              type="button"
              className={cx("rbtn", "rail-item", on && "on")}
              aria-current={on ? "page" : undefined}
              data-view={key}
              onClick={() => useNav.getState().setView(key)}
            >
              <Icon size={18} aria-hidden="true" />
              <span className="rail-label">{label}</span>
              {key === "reminders" && dot && (
                <span className="rail-dot" data-testid="reminders-dot" aria-label="有到点的提醒" />
              )}
            </button>
          );
        })}
      </div>
      <div className="rail-foot">
        <FocusBadge />
        <StatusChips />
        <RailSyncBadge />
        <Avatar
          name={nickname || "我"}
          className="rail-ava"
          aria-label="打开设置"
          title="设置"
          onClick={() => useNav.getState().setView("settings")}
        />
      </div>
    </nav>
  );
}
