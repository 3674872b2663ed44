// The entry gate: whether the sign-in screen stands in front of the app, and its kin.

export type MethodsState = "ok" | "failed" | "loading";

export interface GateInput {
  prefsHydrated: boolean;
  everEntered: boolean;
  everLoggedIn: boolean;
  zeroBannerClosed: boolean;
  inviteClosed: boolean;
  /** The cloud service is configured in this build. */
  enabled: boolean;
  authed: boolean;
  anyAvailable: boolean;
  methodsState: MethodsState;
  showLogin: boolean;
}

export interface EntryGate {
  forced: boolean;
  visible: boolean;
}

export const gateDecided = (g: GateInput): boolean =>
  g.prefsHydrated && (!g.enabled || g.methodsState === "ok" || g.methodsState === "failed");

export const gateForced = (g: GateInput): boolean =>
  g.enabled && gateDecided(g) && g.methodsState === "ok" && g.anyAvailable && !g.authed;

export const gateVisible = (g: GateInput): boolean => gateForced(g) || (g.enabled && g.showLogin && !g.authed);

export type ChatSendMode = "login-first" | "send";

export const chatSendMode = (cloudEnabled: boolean, authed: boolean, localReady: boolean): ChatSendMode =>
  cloudEnabled && !authed && !localReady ? "login-first" : "send";

export const sayRouting = (visible: boolean, mode: ChatSendMode): "draft" | "send" =>
  visible || mode === "login-first" ? "draft" : "send";

export const localOnlyScope = (localReady: boolean): string => (localReady ? "日程、提醒、本机对话" : "日程、提醒");

export function accountBannerKind(g: GateInput): "zero" | "invite" | null {
  if (!g.enabled || g.authed || !g.everEntered || g.methodsState !== "ok") return null;
  if (!g.anyAvailable) return g.zeroBannerClosed ? null : "zero";
  if (!g.everLoggedIn) return g.inviteClosed ? null : "invite";
  return null;
}
