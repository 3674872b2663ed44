// The main window's frame around the views: the desktop shell and the two phone shells.
import { ArrowLeft, Bell, ChevronDown, Plus } from "lucide-react";
import { useEffect, useLayoutEffect, useState, type ReactNode } from "react";
import { useApp } from "../../data/prefs";
import { dayjs } from "../../planner/dates";
import { MonthCalendar } from "../../planner/calendar/MonthCalendar";
import { useSchedule } from "../../planner/scheduleStore";
import { Avatar, AssistantMark } from "../../ui";
import { cx } from "../../ui/marks";
import { Toaster } from "../../ui/Toaster";
import { UpdateBanner } from "../../updates/UpdateBanner";
import { isMobileOs } from "../platformTypes";
import { platform } from "../platform";
import { keyboardInset, PHONE_TABS, phoneTabOf, pickShellLayout, RAIL_ITEMS, type PhoneTab } from "../layout";
import { useNav } from "../navigation";
import type { ShellViews } from "../subsystem";
import type { AppView } from "../views";
import { AccountBanners, ChannelBadge } from "./Banners";
import { LeftRail, RAIL_ICONS as RAIL_ICON_OF, useRemindersDot } from "./Rail";
import { useViewportWidth, useVisualViewport } from "./useViewportWidth";
import { ShellViewsContext, useShellViews, ViewArea } from "./views";
import "./shell.css";

/** Makes its content inert while the entry gate is up. */
export function GateInert({
  gateVisible,
  className,
  children,
  testId,
}: {
  gateVisible: boolean;
  className?: string;
  children: ReactNode;
  testId?: string;
}) {
  return (
    <div
      className={className}
      inert={gateVisible || undefined}
      data-gate-inert={gateVisible ? "1" : undefined}
      data-testid={testId}
    >
      {children}
    </div>
  );
}

/** The first-use dialog, when some subsystem provides it, never while the entry gate is up. */
export function OnboardingOverlay({ gateVisible }: { gateVisible: boolean }) {
  const Onboarding = useShellViews().onboarding;
  if (gateVisible || !Onboarding) return null;
  return <Onboarding />;
}

export function DesktopShell({ gateVisible }: { gateVisible: boolean }) {
  const view = useNav((s) => s.view);
  return (
    <>
      <GateInert gateVisible={gateVisible} className="desk" testId="main-root">
        <UpdateBanner />
        <AccountBanners />
        <div className="desk-row">
          <LeftRail />
          <ViewArea key={view} view={view} />
        </div>
      </GateInert>
      <OnboardingOverlay gateVisible={gateVisible} />
      <Toaster />
    </>
  );
}

const WEEKDAYS = ["周日", "周一", "周二", "周三", "周四", "周五", "周六"];

function DateButton() {
  const anchor = useSchedule((s) => s.anchor);
  const [open, setOpen] = useState(false);
  const d = dayjs(anchor);
  return (
    <>
      <button
        type="button"
        className={cx("date-btn", open && "open")}
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <span className="date-btn-d">{d.month() + 1 + " 月 " + d.date() + " 日"}</span>
        <span className="date-btn-w">{WEEKDAYS[d.day()]}</span>
        <ChevronDown size={16} aria-hidden="true" className="date-btn-chev" />
      </button>
      {open && (
        <div className="phone-calendar">
          <MonthCalendar
            anchor={anchor}
            onOpen={() => {}}
            onPickDay={(day) => {
              useSchedule.getState().setAnchor(day);
              setOpen(false);
            }}
          />
        </div>
      )}
    </>
  );
}

/** The five tab pages, all mounted, the current one shown (the chat tab shows the chat pane). */
function TabPages({ tab, covered }: { tab: PhoneTab; covered: boolean }) {
  const ChatPane = useShellViews().chatPane;
  return (
    <>
      {PHONE_TABS.map(({ id }) =>
        id === "chat" ? (
          <section key={id} className="phone-chat" aria-label="说一句" hidden={covered || tab !== "chat"}>
            {ChatPane && <ChatPane collapsed={false} onToggle={() => {}} />}
          </section>
        ) : (
          <ViewArea key={id} view={id} hidden={covered || tab !== id} />
        ),
      )}
    </>
  );
}

function TabBar({ tab, onTab }: { tab: PhoneTab; onTab: (tab: PhoneTab) => void }) {
  return (
    <nav className="tabs" aria-label="主导航">
      {PHONE_TABS.map(({ id, label }) => {
        const Icon = id === "chat" ? null : RAIL_ICON_OF[id];
        return (
          <button
            key={id}
            type="button"
            className={cx("tab", tab === id && "on")}
            aria-current={tab === id ? "page" : undefined}
            onClick={() => onTab(id)}
          >
            {Icon ? <Icon size={24} aria-hidden="true" /> : <AssistantMark size={24} />}
            <span>{label}</span>
          </button>
        );
      })}
    </nav>
  );
}

function usePhoneTab(): [PhoneTab, (tab: PhoneTab) => void] {
  const view = useNav((s) => s.view);
  const [tab, setTab] = useState<PhoneTab>(() => phoneTabOf(view));
  useEffect(() => {
    if (view === "focus" || view === "goals" || view === "habits" || (view === "today" && tab !== "chat")) setTab(view);
  }, [view]);
  const choose = (next: PhoneTab) => {
    setTab(next);
    useNav.getState().setView(next === "chat" ? "today" : next);
  };
  return [tab, choose];
}

function PhoneHeaderTools() {
  const nickname = useApp((s) => s.nickname);
  const Search = useShellViews().searchButton;
  const dot = useRemindersDot(Date.now());
  return (
    <span className="hb">
      {Search && <Search />}
      <button
        type="button"
        className="phone-tool"
        aria-label="提醒"
        onClick={() => useNav.getState().setView("reminders")}
      >
        <Bell size={20} aria-hidden="true" />
        {dot && <span className="rail-dot" />}
      </button>
      <Avatar name={nickname || "我"} aria-label="打开设置" onClick={() => useNav.getState().setView("settings")} />
    </span>
  );
}

const labelOf = (key: string) =>
  RAIL_ITEMS.find((r) => r.key === key)?.label ?? PHONE_TABS.find((t) => t.id === key)?.label ?? key;

export function PhoneWebShell({ gateVisible }: { gateVisible: boolean }) {
  const view = useNav((s) => s.view);
  const [tab, setTab] = usePhoneTab();
  const other = view === "reminders" || view === "settings";
  return (
    <>
      <GateInert gateVisible={gateVisible} className="phone-shell" testId="main-root">
        <UpdateBanner />
        <AccountBanners />
        <header className="phone-top ph-hd pt-safe">
          {other ? (
            <button type="button" className="phone-back" onClick={() => setTab(tab)}>
              <ArrowLeft size={18} aria-hidden="true" />
              返回
            </button>
          ) : tab === "today" ? (
            <DateButton />
          ) : (
            <h1 className="phone-title">{labelOf(tab)}</h1>
          )}
          <PhoneHeaderTools />
        </header>
        <div className="phone-page-content">
          <TabPages tab={tab} covered={other} />
          {other && <ViewArea key={view} view={view as AppView} />}
        </div>
        <TabBar tab={tab} onTab={setTab} />
      </GateInert>
      <OnboardingOverlay gateVisible={gateVisible} />
      <Toaster />
    </>
  );
}

function focusQuickAdd(): void {
  requestAnimationFrame(() =>
    document.querySelector<HTMLElement>("[data-quick-add] input, input[data-quick-add]")?.focus(),
  );
}

export function MobileAppShell({ gateVisible }: { gateVisible: boolean }) {
  const view = useNav((s) => s.view);
  const ftuDone = useApp((s) => s.ftuDone);
  const [tab, setTab] = usePhoneTab();
  const [overlay, setOverlay] = useState<"reminders" | "settings" | null>(null);
  const inset = useVisualViewport((vv) => keyboardInset(vv?.height, vv?.offsetTop ?? 0, window.innerHeight));
  useEffect(() => {
    if (view === "reminders" || view === "settings") setOverlay(view);
  }, [view]);
  // Undo stray scrolling of the page while no keyboard (nor the gate or onboarding) is up.
  useLayoutEffect(() => {
    if (inset > 0 || gateVisible || !ftuDone) return;
    const reset = () => {
      window.scrollTo(0, 0);
      document.body.scrollTop = 0;
      document.querySelector(".phshell")?.scrollTo?.(0, 0);
    };
    reset();
    const id = requestAnimationFrame(reset);
    window.addEventListener("scroll", reset);
    return () => {
      cancelAnimationFrame(id);
      window.removeEventListener("scroll", reset);
    };
  }, [inset, gateVisible, ftuDone]);
  const close = () => {
    setOverlay(null);
    useNav.getState().setView(tab === "chat" ? "today" : tab);
  };
  const nickname = useApp((s) => s.nickname);
  return (
    <>
      <GateInert gateVisible={gateVisible} className="phshell" testId="main-root">
        <UpdateBanner />
        <AccountBanners />
        <header className="ph-hd pt-safe">
          <h1 className="phone-title">{labelOf(tab)}</h1>
          <span className="hb">
            <button
              type="button"
              className="phone-tool"
              aria-label="提醒"
              onClick={() => (overlay === "reminders" ? close() : useNav.getState().setView("reminders"))}
            >
              <Bell size={20} aria-hidden="true" />
            </button>
            <Avatar
              name={nickname || "我"}
              aria-label="打开设置"
              onClick={() => (overlay ? close() : useNav.getState().setView("settings"))}
            />
          </span>
        </header>
        <div className="phone-page-content" style={{ paddingBottom: inset }}>
          <TabPages tab={tab} covered={overlay !== null} />
          {overlay && <ViewArea key={overlay} view={overlay} />}
        </div>
        {!overlay && (tab === "focus" || tab === "goals" || tab === "habits") && (
          <button
            type="button"
            className="fab"
            aria-label="记一条"
            onClick={() => {
              setTab("today");
              focusQuickAdd();
            }}
          >
            <Plus size={22} aria-hidden="true" />
          </button>
        )}
        <TabBar
          tab={tab}
          onTab={(t) => {
            setOverlay(null);
            setTab(t);
          }}
        />
      </GateInert>
      <OnboardingOverlay gateVisible={gateVisible} />
      <Toaster />
    </>
  );
}

/** The shell of the window's layout kind, with the subsystems' views. */
export function AppShell({ gateVisible, views }: { gateVisible: boolean; views: ShellViews }) {
  const width = useViewportWidth();
  const layout = pickShellLayout(platform.kind !== "mock" && isMobileOs(platform.os), width);
  return (
    <ShellViewsContext.Provider value={views}>
      {layout === "desktop" ? (
        <DesktopShell gateVisible={gateVisible} />
      ) : layout === "phone-web" ? (
        <PhoneWebShell gateVisible={gateVisible} />
      ) : (
        <MobileAppShell gateVisible={gateVisible} />
      )}
      <ChannelBadge />
    </ShellViewsContext.Provider>
  );
}
