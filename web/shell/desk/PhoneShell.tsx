// The phone shells: five tab pages kept mounted, reminders and settings in their place, a header
// with the today tab's month calendar, and a tab bar; the mobile app opens reminders and settings
// as overlay pages, offers "记一条" on the other tabs, and keeps the page scrolled to the top and
// clear of the keyboard.
import { useEffect, useRef, useState, type ComponentType } from "react";
import {
  ArrowLeft, Bell, CalendarCheck, ChevronDown, Flag, ListTodo, MessagesSquare, Plus, Timer, type LucideIcon,
} from "lucide-react";
import { useApp } from "../../data/prefs";
import { dayjs } from "../../planner/dates";
import { MonthPicker } from "../../planner/editors/MonthPicker";
import { useSchedule } from "../../planner/scheduleStore";
import { UpdateBanner } from "../../updates";
import { Toaster } from "../../ui/Toaster";
import { avatarText } from "../../ui/controls";
import { AssistantMark, cx } from "../../ui/marks";
import { keyboardInset, PHONE_TABS, phoneTabOf, type PhoneTab, type ShellLayout } from "../layout";
import { useNav } from "../navigation";
import type { ShellViews } from "../subsystem";
import { AccountBanners, GateInert, OnboardingOverlay } from "./DesktopShell";

function useKeyboardInset(): number {
  const read = () => {
    const vv = typeof window === "undefined" ? undefined : window.visualViewport;
    return keyboardInset(vv?.height, vv?.offsetTop ?? 0, typeof window === "undefined" ? 0 : window.innerHeight);
  };
  const [inset, setInset] = useState(read);
  useEffect(() => {
    const vv = window.visualViewport;
    const update = () => setInset(read());
    vv?.addEventListener("resize", update);
    vv?.addEventListener("scroll", update);
    return () => {
      vv?.removeEventListener("resize", update);
      vv?.removeEventListener("scroll", update);
    };
  }, []);
  return inset;
}

const TAB_ICONS: Partial<Record<PhoneTab, LucideIcon>> = { today: ListTodo, focus: Timer, goals: Flag, habits: CalendarCheck };

function TabPage({ id, Page, shown }: { id: PhoneTab; Page?: ComponentType; shown: boolean }) {
  return (
    <div className="phone-page" data-tab={id} hidden={!shown}>
      {Page ? <Page /> : null}
    </div>
  );
}

/** The tabs that offer the floating "记一条" in the app. */
const CAPTURE_TABS: ReadonlySet<PhoneTab> = new Set(["focus", "goals", "habits"]);

export function PhoneShell({ gateVisible, views, layout }: { gateVisible: boolean; views: ShellViews; layout: ShellLayout }) {
  const view = useNav((s) => s.view);
  const nickname = useApp((s) => s.nickname);
  const ftuDone = useApp((s) => s.ftuDone);
  const anchor = useSchedule((s) => s.anchor);
  const sessionListOpen = useNav((s) => s.sessionListOpen);
  const [tab, setTab] = useState<PhoneTab>(() => phoneTabOf(view));
  const [lastTab, setLastTab] = useState<PhoneTab>(tab);
  const [calendarOpen, setCalendarOpen] = useState(false);
  const [captureAsked, setCaptureAsked] = useState(false);
  const body = useRef<HTMLDivElement>(null);
  const inset = useKeyboardInset();
  const overlay = view === "reminders" || view === "settings" ? view : null;
  const mobile = layout === "mobile-app";
  const Search = views.searchButton;
  const Chat = views.chatPane;
  const SessionList = views.sessionList;

  useEffect(() => {
    if (view === "focus" || view === "goals" || view === "habits") setTab(view);
  }, [view]);

  // A destination chosen elsewhere (the search) closes the app's session list.
  const seenView = useRef(view);
  useEffect(() => {
    if (seenView.current === view) return;
    seenView.current = view;
    if (mobile) useNav.getState().setSessionListOpen(false);
  }, [view, mobile]);

  // In the app the session list is a page of its own, opened from the chat tab's button.
  useEffect(() => {
    if (mobile) useNav.getState().setSessionListOpen(false);
  }, [mobile]);

  // "记一条": once the today page is shown, its quick-add field takes the focus.
  useEffect(() => {
    if (!captureAsked || tab !== "today" || overlay) return;
    setCaptureAsked(false);
    body.current?.querySelector<HTMLElement>('[data-tab="today"] [data-testid="todo-quick-add"]')?.focus();
  }, [captureAsked, tab, overlay]);

  // The app keeps the page where it is: stray scrolling without a keyboard is undone.
  useEffect(() => {
    if (!mobile || inset > 0 || gateVisible || !ftuDone) return;
    const reset = () => {
      window.scrollTo(0, 0);
      document.body.scrollTop = 0;
      document.querySelector(".phshell")?.scrollTo?.(0, 0);
    };
    const onScroll = () => {
      reset();
      requestAnimationFrame(reset);
    };
    window.addEventListener("scroll", onScroll, true);
    return () => window.removeEventListener("scroll", onScroll, true);
  }, [mobile, inset, gateVisible, ftuDone]);

  const go = (next: PhoneTab) => {
    setTab(next);
    setLastTab(next);
    setCalendarOpen(false);
    useNav.getState().setView(next === "chat" ? "today" : next);
  };
  const back = () => useNav.getState().setView(lastTab === "chat" ? "today" : lastTab);
  // The app's header buttons close the overlay page they would open, or any open one (the avatar).
  const openReminders = () => (mobile && overlay === "reminders" ? back() : useNav.getState().setView("reminders"));
  const openSettings = () => (mobile && overlay ? back() : useNav.getState().setView("settings"));
  const capture = () => {
    go("today");
    setCaptureAsked(true);
  };
  const pickDay = (day: string) => {
    useSchedule.getState().setAnchor(day);
    setCalendarOpen(false);
  };
  const label = PHONE_TABS.find((t) => t.id === tab)?.label ?? "";
  const day = dayjs(anchor);
  const Overlay = overlay ? views.pages[overlay]?.component : undefined;

  return (
    <>
      <GateInert
        gateVisible={gateVisible}
        className={mobile ? "phshell" : "phone-shell"}
      >
        <UpdateBanner />
        <AccountBanners />
        <header className="phone-head">
          {overlay ? (
            <button type="button" className="bg t-press phone-back" onClick={back}>
              <ArrowLeft size={16} aria-hidden /> 返回
            </button>
          ) : tab === "today" ? (
            <button
              type="button"
              className={cx("date-btn t-press", calendarOpen && "open")}
              aria-expanded={calendarOpen}
              aria-haspopup="dialog"
              onClick={() => setCalendarOpen(!calendarOpen)}
            >
              <span className="date-btn-d">{day.format("M 月 D 日")}</span>
              <span className="date-btn-w">{day.format("ddd")}</span>
              <ChevronDown size={16} aria-hidden className="date-btn-chev" />
            </button>
          ) : (
            <h1 className="phone-h">{label}</h1>
          )}
          <span className="phone-head-acts">
            {mobile && !overlay && tab === "chat" ? (
              <button
                type="button"
                className="ic-b t-press"
                aria-label="会话列表"
                aria-expanded={sessionListOpen}
                onClick={() => useNav.getState().setSessionListOpen(true)}
              >
                <MessagesSquare size={18} aria-hidden />
              </button>
            ) : null}
            {Search ? <Search /> : null}
            <button type="button" className="ic-b t-press" aria-label="提醒" onClick={openReminders}>
              <Bell size={18} aria-hidden />
            </button>
            <button type="button" className="ava t-press" aria-label="设置" onClick={openSettings}>
              {nickname ? avatarText(nickname) : "我"}
            </button>
          </span>
        </header>
        {calendarOpen && !overlay && tab === "today" ? (
          <div className="phone-calendar" role="dialog" aria-label="选日子">
            <MonthPicker value={anchor} onPick={pickDay} />
          </div>
        ) : null}
        <div className="phone-body" ref={body} style={{ paddingBottom: inset }}>
          {PHONE_TABS.map((t) =>
            t.id === "chat" ? (
              <div key="chat" className="phone-page" hidden={overlay !== null || tab !== "chat"}>
                {Chat ? <Chat collapsed={false} onToggle={() => {}} compact /> : null}
              </div>
            ) : (
              <TabPage key={t.id} id={t.id} Page={views.pages[t.id]?.component} shown={overlay === null && tab === t.id} />
            ),
          )}
          {Overlay ? (
            <div className="phone-page">
              <Overlay />
            </div>
          ) : null}
          {mobile && !overlay && tab === "chat" && sessionListOpen && SessionList ? (
            <SessionList onClose={() => useNav.getState().setSessionListOpen(false)} />
          ) : null}
        </div>
        {mobile && !overlay && CAPTURE_TABS.has(tab) ? (
          <button type="button" className="phone-fab t-press" onClick={capture}>
            <Plus size={18} aria-hidden /> 记一条
          </button>
        ) : null}
        <nav className="phone-tabs" aria-label="主导航">
          {PHONE_TABS.map((t) => (
            <button
              key={t.id}
              type="button"
              className={cx("phone-tab t-press", overlay === null && tab === t.id && "on")}
              aria-current={overlay === null && tab === t.id ? "page" : undefined}
              onClick={() => go(t.id)}
            >
              {t.id === "chat" ? <AssistantMark size={24} /> : (() => {
                const Icon = TAB_ICONS[t.id]!;
                return <Icon size={24} aria-hidden />;
              })()}
              <span>{t.label}</span>
            </button>
          ))}
        </nav>
      </GateInert>
      <OnboardingOverlay gateVisible={gateVisible} views={views} />
      <Toaster />
    </>
  );
}
