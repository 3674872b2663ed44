import { describe, expect, it } from "vitest";
import {
  accountBannerKind,
  chatSendMode,
  gateDecided,
  gateForced,
  gateVisible,
  localOnlyScope,
  sayRouting,
  type GateInput,
} from "./gate";
import { resolveWindowKind } from "./windows";
import { markWindowKind } from "./router";

const base: GateInput = {
  prefsHydrated: true,
  everEntered: false,
  everLoggedIn: false,
  zeroBannerClosed: false,
  inviteClosed: false,
  enabled: true,
  authed: false,
  anyAvailable: true,
  methodsState: "ok",
  showLogin: false,
};

describe("router hashes", () => {
  it.each([
    ["", "main"],
    ["#/", "main"],
    ["#/today", "main"],
    ["#/mini", "mini"],
    ["#/mini?x=1", "mini"],
    ["#/miniature", "mini"],
    ["#/focus-mini", "focus"],
    ["#/focus-mini/extra", "focus"],
    ["#/focus", "main"],
    ["#mini", "main"],
    ["#/MINI", "main"],
  ])("%j mounts %s", (hash, kind) => {
    expect(resolveWindowKind(hash)).toBe(kind);
  });

  it("writes the kind to the root element", () => {
    document.body.innerHTML = '<div id="root"></div>';
    expect(markWindowKind(document, "#/focus-mini")).toBe("focus");
    expect(document.documentElement.dataset.window).toBe("focus");
    expect(document.getElementById("root")!.dataset.window).toBe("focus");
  });
});

describe("gate predicates", () => {
  it.each<[string, Partial<GateInput>, { decided: boolean; forced: boolean; visible: boolean }]>([
    ["cloud off: decided once prefs load, never forced", { enabled: false, methodsState: "loading" }, { decided: true, forced: false, visible: false }],
    ["cloud off, asked for sign-in: still hidden", { enabled: false, showLogin: true }, { decided: true, forced: false, visible: false }],
    ["prefs not loaded", { prefsHydrated: false, enabled: false }, { decided: false, forced: false, visible: false }],
    ["methods still loading", { methodsState: "loading" }, { decided: false, forced: false, visible: false }],
    ["methods known, signed out", {}, { decided: true, forced: true, visible: true }],
    ["methods failed", { methodsState: "failed" }, { decided: true, forced: false, visible: false }],
    ["no method available", { anyAvailable: false }, { decided: true, forced: false, visible: false }],
    ["signed in", { authed: true, showLogin: true }, { decided: true, forced: false, visible: false }],
    ["asked for sign-in", { anyAvailable: false, showLogin: true }, { decided: true, forced: false, visible: true }],
  ])("%s", (_n, patch, expected) => {
    const g = { ...base, ...patch };
    expect({ decided: gateDecided(g), forced: gateForced(g), visible: gateVisible(g) }).toEqual(expected);
  });

  it.each([
    [true, false, false, "login-first"],
    [true, false, true, "send"],
    [true, true, false, "send"],
    [false, false, false, "send"],
  ] as const)("chatSendMode(cloud %s, authed %s, local %s) = %s", (cloud, authed, local, mode) => {
    expect(chatSendMode(cloud, authed, local)).toBe(mode);
  });

  it.each([
    [true, "send", "draft"],
    [false, "login-first", "draft"],
    [false, "send", "send"],
  ] as const)("sayRouting(visible %s, %s) = %s", (visible, mode, route) => {
    expect(sayRouting(visible, mode)).toBe(route);
  });

  it("localOnlyScope", () => {
    expect(localOnlyScope(true)).toBe("日程、提醒、本机对话");
    expect(localOnlyScope(false)).toBe("日程、提醒");
  });

  it.each<[string, Partial<GateInput>, "zero" | "invite" | null]>([
    ["cloud off", { enabled: false, everEntered: true }, null],
    ["signed in", { authed: true, everEntered: true }, null],
    ["never entered", {}, null],
    ["methods failed", { everEntered: true, methodsState: "failed" }, null],
    ["no method", { everEntered: true, anyAvailable: false }, "zero"],
    ["no method, closed", { everEntered: true, anyAvailable: false, zeroBannerClosed: true }, null],
    ["method, never logged in", { everEntered: true }, "invite"],
    ["method, invite closed", { everEntered: true, inviteClosed: true }, null],
    ["method, logged in before", { everEntered: true, everLoggedIn: true }, null],
  ])("accountBannerKind: %s", (_n, patch, kind) => {
    expect(accountBannerKind({ ...base, ...patch })).toBe(kind);
  });
});
