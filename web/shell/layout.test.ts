import { describe, expect, it } from "vitest";
import type { FocusSession } from "../focus/focusRules";
import type { GateInput } from "./gate";
import {
  accountBanner,
  channelBadgeText,
  chatColumn,
  focusBadgeText,
  keyboardInset,
  LOCAL_MODEL_TIP,
  OFFLINE_TIP,
  phoneTabOf,
  pickShellLayout,
  remindersDue,
  statusChips,
  type ChipInput,
} from "./layout";

describe("shell layout", () => {
  it.each([
    [false, 759, "phone-web"],
    [false, 760, "desktop"],
    [false, 1500, "desktop"],
    [true, 1500, "mobile-app"],
    [true, 390, "mobile-app"],
  ] as const)("native mobile %s at %i px: %s", (mobile, width, layout) => {
    expect(pickShellLayout(mobile, width)).toBe(layout);
  });

  it.each([
    [759, null, "none"],
    [759, false, "none"],
    [760, null, "collapsed"],
    [1099, null, "collapsed"],
    [1100, null, "open"],
    [1099, false, "open"],
    [1500, true, "collapsed"],
  ] as const)("chat column at %i px with toggle %s: %s", (width, override, state) => {
    expect(chatColumn(width, override)).toBe(state);
  });

  it.each([
    ["reminders", "today"],
    ["settings", "today"],
    ["today", "today"],
    ["focus", "focus"],
    ["goals", "goals"],
    ["habits", "habits"],
  ] as const)("the phone opens %s on the %s tab", (view, tab) => {
    expect(phoneTabOf(view)).toBe(tab);
  });
});

describe("reminders dot", () => {
  const now = Date.UTC(2026, 11, 22, 2, 0);
  it.each([
    ["a past-due pending reminder", [{ state: "pending", fireAt: now - 60_000 }], true],
    ["a pending reminder due right now", [{ state: "pending", fireAt: now }], true],
    ["one held by quiet hours", [{ state: "quiet_held", fireAt: now + 3_600_000 }], true],
    ["a future pending reminder", [{ state: "pending", fireAt: now + 60_000 }], false],
    [
      "fired, done, snoozed and skipped ones",
      ["fired", "done", "snoozed", "skipped"].map((state) => ({ state, fireAt: now - 1 })),
      false,
    ],
    ["an empty day", [], false],
  ] as const)("%s: %s", (_n, items, dot) => {
    expect(remindersDue(items as never, now)).toBe(dot);
  });
});

describe("focus badge", () => {
  const t0 = Date.UTC(2026, 11, 22, 1, 0);
  const session = (over: Partial<FocusSession> = {}): FocusSession => ({
    startAt: t0,
    lastTick: t0,
    mode: "pomodoro",
    plannedMs: 25 * 60_000,
    byUser: true,
    pausedAt: null,
    pausedMs: 0,
    ...over,
  });
  it.each([
    ["nothing running", null, null, t0, null],
    ["a break", null, t0 + 5 * 60_000, t0, "歇"],
    ["a break that is over", null, t0 - 1, t0, null],
    ["a session just started", session(), null, t0 + 10_000, "1分"],
    ["12 minutes in", session(), null, t0 + 12 * 60_000 + 59_000, "12分"],
    ["12 minutes less 4 paused", session({ pausedMs: 4 * 60_000 }), null, t0 + 12 * 60_000, "8分"],
    [
      "paused for the last 2 minutes",
      session({ pausedMs: 60_000, pausedAt: t0 + 10 * 60_000 }),
      null,
      t0 + 12 * 60_000,
      "9分",
    ],
  ] as const)("%s: %s", (_n, active, breakAt, now, text) => {
    expect(focusBadgeText(active as FocusSession | null, breakAt, now)).toBe(text);
  });
});

describe("status chips", () => {
  const base: ChipInput = {
    privacyMode: false,
    offline: false,
    syncOn: false,
    lastRouteKind: null,
    localReady: false,
    privacyNotice: "〔说明〕",
    privacySyncWarning: "〔同步〕",
  };
  it.each([
    ["none apply", {}, []],
    ["privacy mode", { privacyMode: true }, [["privacy", "隐私模式开着:〔说明〕"]]],
    ["privacy mode with sync on", { privacyMode: true, syncOn: true }, [["privacy", "隐私模式开着:〔说明〕〔同步〕"]]],
    ["offline", { offline: true }, [["offline", OFFLINE_TIP]]],
    [
      "offline with the local model ready",
      { offline: true, localReady: true },
      [
        ["offline", OFFLINE_TIP],
        ["local", LOCAL_MODEL_TIP],
      ],
    ],
    ["local model ready but online and not private", { localReady: true }, []],
    ["the last route was local", { lastRouteKind: "local" }, [["local", LOCAL_MODEL_TIP]]],
    [
      "the last route was the cloud, though private and ready",
      { privacyMode: true, localReady: true, lastRouteKind: "cloud" },
      [["privacy", "隐私模式开着:〔说明〕"]],
    ],
  ] as const)("%s", (_n, over, chips) => {
    expect(statusChips({ ...base, ...over }).map((c) => [c.kind, c.tip])).toEqual(chips);
  });
});

describe("account banners", () => {
  const gate: GateInput = {
    prefsHydrated: true,
    everEntered: true,
    everLoggedIn: false,
    zeroBannerClosed: false,
    inviteClosed: false,
    enabled: true,
    authed: false,
    anyAvailable: true,
    methodsState: "ok",
    showLogin: false,
  };
  const me = { state: "idle" as const, dismissed: false };
  it.each([
    [
      "cloud not configured, even with every reason for one",
      { enabled: false, authed: true },
      { state: "failed", dismissed: false },
      null,
    ],
    ["cloud not configured, signed out", { enabled: false, anyAvailable: false }, me, null],
    ["signed in, account fetch failed", { authed: true }, { state: "failed", dismissed: false }, "me-failed"],
    ["signed in, failure dismissed", { authed: true }, { state: "failed", dismissed: true }, null],
    [
      "failed fetch wins over the others",
      { authed: true, anyAvailable: false },
      { state: "failed", dismissed: false },
      "me-failed",
    ],
    ["no sign-in method", { anyAvailable: false }, me, "zero"],
    ["no sign-in method, closed", { anyAvailable: false, zeroBannerClosed: true }, me, null],
    ["a method and never signed in", {}, me, "invite"],
    ["invite closed", { inviteClosed: true }, me, null],
    ["signed in before", { everLoggedIn: true }, me, null],
    ["not let in yet", { everEntered: false }, me, null],
  ] as const)("%s", (_n, over, account, banner) => {
    expect(accountBanner({ ...gate, ...over }, account)).toBe(banner);
  });
});

describe("build channel and keyboard", () => {
  it.each([
    ["prod", null],
    ["test", "TEST"],
    ["dev", "DEV"],
    ["", "DEV"],
  ])("channel %j shows %s", (channel, text) => {
    expect(channelBadgeText(channel)).toBe(text);
  });

  it.each([
    ["no visual viewport", null, 0, 844, 0],
    ["no keyboard", 844, 0, 844, 0],
    ["a keyboard of 336 px", 508, 0, 844, 336],
    ["scrolled viewport", 508, 20, 844, 316],
    ["fractional sizes round", 507.6, 0, 844, 336],
    ["never below zero", 900, 0, 844, 0],
  ])("%s", (_n, vh, top, inner, inset) => {
    expect(keyboardInset(vh, top as number, inner as number)).toBe(inset);
  });
});
