// The desktop's left rail: the assistant mark, search, the six views with their badges, the
// status chips, the sync badge and the avatar.
import { useEffect, useState } from "react";
import {
  AlertTriangle,
  Bell,
  CalendarCheck,
  Cloud,
  CloudCheck,
  Flag,
  Laptop,
  ListTodo,
  Loader2,
  Settings,
  ShieldCheck,
  Timer,
  WifiOff,
  type LucideIcon,
} from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { useAccount } from "../../data/cloud/useAccount";
import { useApp } from "../../data/prefs";
import { PRIVACY_SYNC_WARNING, PRIVATE_TURN_NOTICE } from "../../data/settings/privacyTexts";
import { appSync, pendingHydrationKeys } from "../../data/sync/appSync";
import { syncDisplayOf, syncNowBlocked, syncShortLabel, syncTip, useSyncStatus, type SyncDisplay } from "../../data/sync/status";
import { useFocus } from "../../focus/focusStore";
import { useLocalAi } from "../../assistant/localAi";
import { useReminders } from "../../planner/reminders";
import { avatarText } from "../../ui/controls";
import { AssistantMark, cx } from "../../ui/marks";
import { useToasts } from "../../ui/toasts";
import { focusBadgeText, RAIL_ITEMS, remindersDue, statusChips, type ChipKind } from "../layout";
import { useNav } from "../navigation";
import type { ShellViews } from "../subsystem";
import type { AppView } from "../views";

const ITEM_ICONS: Record<AppView, LucideIcon> = {
  today: ListTodo,
  focus: Timer,
  goals: Flag,
  habits: CalendarCheck,
  reminders: Bell,
  settings: Settings,
};

/** The clock the rail's badges read, again every 30 s. */
export function useNow(everyMs = 30_000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), everyMs);
    return () => clearInterval(t);
  }, [everyMs]);
  return now;
}

const CHIP_ICONS: Record<ChipKind, LucideIcon> = { privacy: ShieldCheck, offline: WifiOff, local: Laptop };

export function StatusChips() {
  const { privacyMode, syncEnabled } = useApp(useShallow((s) => ({ privacyMode: s.privacyMode, syncEnabled: s.syncEnabled })));
  const { offline, lastRoute } = useNav(useShallow((s) => ({ offline: s.offline, lastRoute: s.lastRoute })));
  const localReady = useLocalAi((s) => s.ready);
  const chips = statusChips({
    privacyMode,
    offline,
    syncOn: syncEnabled,
    lastRouteKind: lastRoute?.kind ?? null,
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
          <span key={c.kind} className={"rail-chip rail-chip-" + c.kind} title={c.tip} aria-label={c.tip} role="img">
            <Icon size={15} aria-hidden />
          </span>
        );
      })}
    </div>
  );
}

const SETTINGS_STATES: readonly SyncDisplay[] = ["noaccount", "off", "pending", "unsent"];

function syncIcon(display: SyncDisplay): LucideIcon {
  if (display === "busy") return Loader2;
  if (display === "error" || display === "offline" || display === "unsent" || display === "stale") return AlertTriangle;
  if (display === "ok" || display === "connected") return CloudCheck;
  return Cloud;
}

export function RailSyncBadge() {
  const account = useAccount(useShallow((s) => ({ enabled: s.enabled, authed: s.authed })));
  const syncEnabled = useApp((s) => s.syncEnabled);
  const offline = useNav((s) => s.offline);
  const status = useSyncStatus((s) => s.status);
  const now = useNow();
  const [tip, setTip] = useState(false);
  if (!account.enabled) return null;
  const display = syncDisplayOf(account.authed && syncEnabled, status, now, {
    authed: account.authed,
    offline,
    notHydrated: pendingHydrationKeys().length > 0,
  });
  const t = syncTip(display, status, now);
  const Icon = syncIcon(display);
  const warn = Icon === AlertTriangle;
  const cta = t.cta ? (t.cta.startsWith("点") ? t.cta : t.cta + " →") : null;
  const click = () => {
    if (SETTINGS_STATES.includes(display)) {
      const nav = useNav.getState();
      nav.setSettingsFocus("sync");
      nav.setView("settings");
      return;
    }
    const blocked = syncNowBlocked(display);
    if (blocked) return void useToasts.getState().push({ text: blocked, ttl: 3000 });
    if (appSync.syncNow()) useToasts.getState().push({ text: "正在同步…", ttl: 2500 });
  };
  return (
    <div className="rail-sync" onMouseEnter={() => setTip(true)} onMouseLeave={() => setTip(false)}>
      <button
        type="button"
        className={cx("rbtn t-press", warn && "warn")}
        aria-label={t.k + ":" + t.v}
        onFocus={() => setTip(true)}
        onBlur={() => setTip(false)}
        onClick={click}
        data-testid="rail-sync"
      >
        <Icon size={18} aria-hidden className={display === "busy" ? "spin" : undefined} />
      </button>
      <span className="rail-foot">{syncShortLabel(display, status.lastOkAt, now)}</span>
      {tip ? (
        <div className="rail-tip" role="tooltip">
          <div className="rail-tip-k">{t.k}</div>
          <div className="rail-tip-v">{t.v}</div>
          <div className="rail-tip-d">{t.d}</div>
          {cta ? <div className="rail-tip-cta">{cta}</div> : null}
        </div>
      ) : null}
    </div>
  );
}

function FocusBadge({ now }: { now: number }) {
  const { active, breakAt } = useFocus(useShallow((s) => ({ active: s.active, breakAt: s.breakAt })));
  const text = focusBadgeText(active, breakAt, now);
  if (!text) return null;
  return (
    <button
      type="button"
      className={cx("rail-focus t-press", text === "歇" && "rest")}
      onClick={() => useNav.getState().setView("focus")}
      aria-label={text === "歇" ? "休息中" : "专注 " + text}
    >
      {text}
    </button>
  );
}

export function LeftRail({ views }: { views: ShellViews }) {
  const view = useNav((s) => s.view);
  const items = useReminders((s) => s.items);
  const nickname = useApp((s) => s.nickname);
  const now = useNow();
  const Search = views.searchButton;
  const dot = remindersDue(items, now);
  return (
    <nav className="rail" aria-label="主导航">
      <AssistantMark size={32} className="rail-mark" />
      {Search ? <Search /> : null}
      <div className="rail-items">
        {RAIL_ITEMS.map(({ key, label }) => {
          const Icon = ITEM_ICONS[key];
          const on = key === view;
          return (
            <button
              key={key}
              type="button"
              className={cx("rbtn t-press", on && "on")}
              aria-current={on ? "page" : undefined}
              onClick={() => useNav.getState().setView(key)}
            >
              <Icon size={19} aria-hidden />
              <span className="rbtn-l">{label}</span>
              {key === "reminders" && dot ? <span className="rail-dot" data-testid="reminders-dot" /> : null}
            </button>
          );
        })}
      </div>
      <div className="rail-foot-group">
        <FocusBadge now={now} />
        <StatusChips />
        <RailSyncBadge />
        <button
          type="button"
          className="ava t-press"
          aria-label="设置"
          onClick={() => useNav.getState().setView("settings")}
        >
          {nickname ? avatarText(nickname) : "我"}
        </button>
      </div>
    </nav>
  );
}
