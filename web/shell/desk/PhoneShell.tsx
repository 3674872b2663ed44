// The phone shells: five tab pages kept mounted, reminders and settings in their place, a header
// and a tab bar; the mobile app keeps the page scrolled to the top and clear of the keyboard.
import { useEffect, useState, type ComponentType } from "react";
import { ArrowLeft, Bell, CalendarCheck, Flag, ListTodo, Timer, type LucideIcon } from "lucide-react";
import { useApp } from "../../data/prefs";
import { dayjs } from "../../planner/dates";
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

function TabPage({ Page, shown }: { Page?: ComponentType; shown: boolean }) {
  return <div className="phone-page" hidden={!shown}>{Page ? <Page /> : null}</div>;
}

export function PhoneShell({ gateVisible, views, layout }: { gateVisible: boolean; views: ShellViews; layout: ShellLayout }) {
  const view = useNav((s) => s.view);
  const nickname = useApp((s) => s.nickname);
  const ftuDone = useApp((s) => s.ftuDone);
  const anchor = useSchedule((s) => s.anchor);
  const [tab, setTab] = useState<PhoneTab>(() => phoneTabOf(view));
  const [lastTab, setLastTab] = useState<PhoneTab>(tab);
  const inset = useKeyboardInset();
  const overlay = view === "reminders" || view === "settings" ? view : null;
  const mobile = layout === "mobile-app";
  const Search = views.searchButton;
  const Chat = views.chatPane;

  useEffect(() => {
    if (view === "focus" || view === "goals" || view === "habits") setTab(view);
  }, [view]);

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
    useNav.getState().setView(next === "chat" ? "today" : next);
  };
  const back = () => useNav.getState().setView(lastTab === "chat" ? "today" : lastTab);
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
            <span className="phone-date">
              {day.format("M 月 D 日")} <span className="phone-wd">{day.format("ddd")}</span>
            </span>
          ) : (
            <h1 className="phone-h">{label}</h1>
          )}
          <span className="phone-head-acts">
            {Search ? <Search /> : null}
            <button type="button" className="ic-b t-press" aria-label="提醒" onClick={() => useNav.getState().setView("reminders")}>
              <Bell size={18} aria-hidden />
            </button>
            <button type="button" className="ava t-press" aria-label="设置" onClick={() => useNav.getState().setView("settings")}>
              {nickname ? avatarText(nickname) : "我"}
            </button>
          </span>
        </header>
        <div className="phone-body" style={{ paddingBottom: inset }}>
          {PHONE_TABS.map((t) =>
            t.id === "chat" ? (
              <div key="chat" className="phone-page" hidden={overlay !== null || tab !== "chat"}>
                {Chat ? <Chat collapsed={false} onToggle={() => {}} compact /> : null}
              </div>
            ) : (
              <TabPage key={t.id} Page={views.pages[t.id]?.component} shown={overlay === null && tab === t.id} />
            ),
          )}
          {Overlay ? (
            <div className="phone-page">
              <Overlay />
            </div>
          ) : null}
        </div>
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
