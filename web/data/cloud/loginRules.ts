// The sign-in screens' rules: identity checks, masked targets, the method list and the stored
// progress of a sign-in that is waiting for its code.
import type { IdentityKind } from "./useAccount";

export const PHONE = /^1[3-9]\d{9}$/;
const EMAIL = /^[^\s@]{1,64}@[^\s@]{1,255}\.[^\s@]{2,}$/;
export const LOGIN_PROGRESS_KEY = "nysk:loginProgress";
export const CODE_COOLDOWN_MS = 60_000;

export const IDENTITY_LABEL: Record<IdentityKind, string> = { phone: "手机号", email: "邮箱" };

export const METHOD_LABEL: Record<string, string> = {
  phone: "手机号登录",
  email: "邮箱登录",
  wechat: "微信登录",
  qq: "QQ 登录",
  apple: "Apple 登录",
};

export function validTarget(kind: IdentityKind, text: string): boolean {
  return kind === "phone" ? PHONE.test(text) : EMAIL.test(text.toLowerCase());
}

/** What the field keeps of a typed text: e-mail trimmed, phone digits only, at most 11. */
export function fieldText(kind: IdentityKind, typed: string): string {
  return kind === "phone" ? typed.replace(/\D/g, "").slice(0, 11) : typed.trim();
}

export const formatError = (kind: IdentityKind) =>
  kind === "email" ? "邮箱格式不正确" : "这不像一个手机号 —— 11 位,1 开头";

export function maskTarget(kind: IdentityKind, target: string): string {
  if (kind === "email") {
    const at = target.indexOf("@");
    return target.slice(0, Math.min(2, at)) + "***@" + target.slice(at + 1);
  }
  return target.slice(0, 3) + "****" + target.slice(-4);
}

export interface SignInMethod {
  kind: string;
  available: boolean;
  group: string;
}

export function methodsOf(value: unknown): SignInMethod[] | null {
  if (!Array.isArray(value)) return null;
  return value
    .filter((m) => m && typeof m === "object" && typeof (m as SignInMethod).kind === "string")
    .map((m) => ({ kind: m.kind, available: m.available === true, group: typeof m.group === "string" ? m.group : "" }));
}

export type MethodListView = "list" | "zero" | "loading" | "failed";

export function methodListView(
  methodsState: "idle" | "loading" | "ok" | "failed",
  known: boolean,
  anyAvailable: boolean | null,
  enabled: boolean,
): MethodListView {
  switch (methodsState) {
    case "ok":
      return anyAvailable === false || !known ? "zero" : "list";
    case "loading":
      return known ? "list" : "loading";
    case "failed":
      return known ? "list" : "failed";
    default:
      return known ? "list" : enabled ? "loading" : "failed";
  }
}

export interface LoginProgress {
  stage: "code";
  channel: IdentityKind;
  target: string;
  cooldownUntil: number;
}

export function readLoginProgress(
  storage: Pick<Storage, "getItem"> | undefined = globalThis.localStorage,
): LoginProgress | null {
  try {
    const v = JSON.parse(storage?.getItem(LOGIN_PROGRESS_KEY) ?? "null") as Partial<LoginProgress> | null;
    if (!v || v.stage !== "code" || (v.channel !== "email" && v.channel !== "phone")) return null;
    if (typeof v.target !== "string" || !v.target) return null;
    return {
      stage: "code",
      channel: v.channel,
      target: v.target,
      cooldownUntil: typeof v.cooldownUntil === "number" ? v.cooldownUntil : 0,
    };
  } catch {
    return null;
  }
}

export function writeLoginProgress(
  progress: LoginProgress | null,
  storage: Pick<Storage, "setItem" | "removeItem"> | undefined = globalThis.localStorage,
): void {
  try {
    if (progress) storage?.setItem(LOGIN_PROGRESS_KEY, JSON.stringify(progress));
    else storage?.removeItem(LOGIN_PROGRESS_KEY);
  } catch {
    /* the progress is a convenience */
  }
}

export { isSubmitKey } from "../../ui/keys";
