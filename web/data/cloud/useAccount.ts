// Account store: sign-in flow, the signed-in identity and the account fetch.
import { createContext, useContext } from "react";
import { create } from "zustand";
import type { ToastInput } from "../../ui/toasts";
import { cloudAccount, CloudError, type CloudAccount } from "./account";

export type { ToastInput } from "../../ui/toasts";

export type IdentityKind = "phone" | "email";

export interface PendingIdentity {
  ticket: string;
  kind: IdentityKind;
  others: IdentityKind[];
  identityMasked: string;
}

export interface IdentitySlots {
  phone: string | null;
  email: string | null;
}

/** What the store needs from the rest of the front end (toasts, preferences). */
export interface AccountPorts {
  toast(input: ToastInput): void;
  /** Sets the preferences `everEntered` and `everLoggedIn` to true. */
  markSignedIn(): void;
  now(): number;
}

export const accountPorts: AccountPorts = {
  toast: () => {},
  markSignedIn: () => {},
  now: () => Date.now(),
};

export function setAccountPorts(ports: Partial<AccountPorts>): void {
  Object.assign(accountPorts, ports);
}

export const TEXT_SESSION_EXPIRED = "登录已过期,重新登录后可继续云端对话";
export const TEXT_ME_FAILED = "账号信息没取到 —— 你已经登录了,日程和提醒照常。";
export const TEXT_SEND_FAILED = "发送失败";
export const TEXT_BOUND = " 已绑到这个账号";
export const TEXT_NOT_BOUND = " 没绑上 —— ";
export const TEXT_NOT_BOUND_RETRY = " 没绑上,到「设置 → 账号与订阅」里再绑一次";
const CODE_COUNTDOWN = 60;

export interface AccountState {
  enabled: boolean;
  authed: boolean;
  meState: "idle" | "syncing" | "ok" | "failed";
  meBannerDismissed: boolean;
  methods: unknown;
  anyAvailable: boolean | null;
  methodsState: "idle" | "loading" | "ok" | "failed";
  methodsCheckedAt: number | null;
  showLogin: boolean;
  pendingIdentity: PendingIdentity | null;
  bindAfterLogin: PendingIdentity | null;
  identitySlots: IdentitySlots | null;
  phoneMasked: string;
  identityMasked: string;
  devCodeHint: string;
  codeTtlMinutes: number | null;
  countdown: number;
  busy: boolean;
  error: string;
  errorCode: string;

  loadMethods(): Promise<void>;
  openLogin(): void;
  closeLogin(): void;
  sendCode(target: string): Promise<void>;
  login(target: string, code: string): Promise<void>;
  signupFirstTime(): Promise<void>;
  chooseExisting(): void;
  dropPendingIdentity(): void;
  bindIdentity(target: string, code: string): Promise<boolean>;
  logout(): void;
  resumeCountdown(seconds: number): void;
  syncMe(freshLogin?: boolean): Promise<void>;
  dismissMeBanner(): void;
}

const KINDS: IdentityKind[] = ["phone", "email"];

/** The pending identity an IDENTITY_NEW reply carries, or null when it is not usable. */
export function pendingIdentityOf(body: Record<string, unknown> | undefined): PendingIdentity | null {
  if (!body) return null;
  const { ticket, kind } = body;
  if (typeof ticket !== "string" || ticket === "") return null;
  if (kind !== "phone" && kind !== "email") return null;
  const listed = Array.isArray(body.others) ? body.others : [];
  const others = KINDS.filter((k) => k !== kind && listed.includes(k));
  const identityMasked = typeof body.identityMasked === "string" ? body.identityMasked : "";
  return { ticket, kind, others, identityMasked };
}

/** Bound identities, when the reply carries both masked fields (either may be null). */
export function identitySlotsOf(reply: Record<string, unknown>): IdentitySlots | null {
  if (!("phoneMasked" in reply) || !("emailMasked" in reply)) return null;
  const text = (v: unknown) => (typeof v === "string" ? v : null);
  return { phone: text(reply.phoneMasked), email: text(reply.emailMasked) };
}

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const errorOf = (e: unknown) => (e instanceof CloudError ? e : undefined);

export function createAccountStore(client: CloudAccount = cloudAccount, ports: AccountPorts = accountPorts) {
  let timer: ReturnType<typeof setInterval> | null = null;

  return create<AccountState>()((set, get) => {
    const startCountdown = (seconds: number) => {
      if (timer) clearInterval(timer);
      set({ countdown: seconds });
      timer = setInterval(() => {
        const left = get().countdown;
        if (left <= 1) {
          set({ countdown: 0 });
          if (timer) clearInterval(timer);
          timer = null;
        } else set({ countdown: left - 1 });
      }, 1000);
    };

    const failWith = (e: unknown, fallback = "请求失败") => {
      const err = errorOf(e);
      set({ error: (e instanceof Error && e.message) || fallback, errorCode: err?.code ?? "" });
    };

    const bindPending = async (pending: PendingIdentity) => {
      try {
        const reply = await client.bind({ ticket: pending.ticket });
        const masked = str(reply.identityMasked);
        set({ identitySlots: identitySlotsOf(reply), ...(masked ? { identityMasked: masked } : {}) });
        ports.toast({ text: pending.identityMasked + TEXT_BOUND, icon: "check" });
      } catch (e) {
        const err = errorOf(e);
        const serverSaid = (err?.code === "IDENTITY_TAKEN" || err?.code === "ALREADY_BOUND") && err.message;
        ports.toast({
          text: serverSaid
            ? pending.identityMasked + TEXT_NOT_BOUND + err.message
            : pending.identityMasked + TEXT_NOT_BOUND_RETRY,
          icon: "bell",
          ttl: 15000,
        });
      }
    };

    const signedIn = async (user: Record<string, unknown>) => {
      const phoneMasked = str(user.phoneMasked);
      set({
        authed: true,
        showLogin: false,
        phoneMasked,
        identityMasked: str(user.identityMasked) || phoneMasked,
        devCodeHint: "",
        pendingIdentity: null,
      });
      ports.markSignedIn();
      const pending = get().bindAfterLogin;
      if (pending) {
        set({ bindAfterLogin: null });
        await bindPending(pending);
      }
      await get().syncMe(true);
    };

    const enabled = client.enabled();
    return {
      enabled,
      authed: enabled && !!client.getToken(),
      meState: "idle",
      meBannerDismissed: false,
      methods: null,
      anyAvailable: null,
      methodsState: "idle",
      methodsCheckedAt: null,
      showLogin: false,
      pendingIdentity: null,
      bindAfterLogin: null,
      identitySlots: null,
      phoneMasked: "",
      identityMasked: "",
      devCodeHint: "",
      codeTtlMinutes: null,
      countdown: 0,
      busy: false,
      error: "",
      errorCode: "",

      async loadMethods() {
        if (!get().enabled) return;
        set({ methodsState: "loading" });
        try {
          const reply = await client.methods();
          set({
            methods: reply.methods ?? null,
            anyAvailable: typeof reply.anyAvailable === "boolean" ? reply.anyAvailable : null,
            methodsState: "ok",
            methodsCheckedAt: ports.now(),
          });
        } catch {
          set({ methodsState: "failed", methodsCheckedAt: ports.now() });
        }
      },
      openLogin: () => set({ showLogin: true }),
      closeLogin: () => set({ showLogin: false, pendingIdentity: null, bindAfterLogin: null }),

      async sendCode(target) {
        set({ busy: true, error: "", errorCode: "" });
        try {
          const reply = await client.requestCode(target);
          set({
            devCodeHint: str(reply.devCode),
            codeTtlMinutes: typeof reply.ttlMinutes === "number" ? reply.ttlMinutes : null,
          });
          startCountdown(CODE_COUNTDOWN);
        } catch (e) {
          failWith(e, TEXT_SEND_FAILED);
          const err = errorOf(e);
          if (err?.code === "SMS_COOLDOWN" && typeof err.coolSeconds === "number") startCountdown(err.coolSeconds);
        } finally {
          set({ busy: false });
        }
      },

      async login(target, code) {
        set({ busy: true, error: "", errorCode: "" });
        try {
          const user = await client.login(target, code);
          await signedIn(user);
        } catch (e) {
          const err = errorOf(e);
          const pending = err?.code === "IDENTITY_NEW" ? pendingIdentityOf(err.body) : null;
          if (pending) set({ pendingIdentity: pending, devCodeHint: "" });
          else failWith(e);
        } finally {
          set({ busy: false });
        }
      },

      async signupFirstTime() {
        const pending = get().pendingIdentity;
        if (!pending || get().busy) return;
        set({ busy: true, error: "", errorCode: "" });
        try {
          const user = await client.signup(pending.ticket);
          await signedIn(user);
        } catch (e) {
          failWith(e);
        } finally {
          set({ busy: false });
        }
      },

      chooseExisting() {
        const pending = get().pendingIdentity;
        if (timer) clearInterval(timer);
        timer = null;
        set({ bindAfterLogin: pending, pendingIdentity: null, error: "", errorCode: "", countdown: 0 });
      },
      dropPendingIdentity: () => set({ pendingIdentity: null, error: "", errorCode: "" }),

      async bindIdentity(target, code) {
        set({ error: "", errorCode: "" });
        try {
          const reply = await client.bind({ target, code });
          const masked = str(reply.identityMasked);
          set({
            identitySlots: identitySlotsOf(reply),
            devCodeHint: "",
            ...(masked ? { identityMasked: masked } : {}),
          });
          return true;
        } catch (e) {
          failWith(e);
          return false;
        }
      },

      logout() {
        void client.logout();
        set({
          authed: false,
          meState: "idle",
          phoneMasked: "",
          identityMasked: "",
          identitySlots: null,
          devCodeHint: "",
          pendingIdentity: null,
          bindAfterLogin: null,
        });
      },

      resumeCountdown(seconds) {
        if (seconds > 0) startCountdown(seconds);
      },

      async syncMe(freshLogin = false) {
        if (!get().authed) return;
        set({ meState: "syncing" });
        try {
          const reply = await client.me();
          const masked = str(reply.identityMasked);
          set({ meState: "ok", identitySlots: identitySlotsOf(reply), ...(masked ? { identityMasked: masked } : {}) });
        } catch (e) {
          if (errorOf(e)?.status === 401 && !freshLogin) {
            get().logout();
            ports.toast({ text: TEXT_SESSION_EXPIRED, icon: "bell" });
            return;
          }
          set({ meState: "failed", meBannerDismissed: false });
          ports.toast({
            text: TEXT_ME_FAILED,
            icon: "bell",
            holdMs: 15000,
            actionLabel: "重试",
            onAction: () => void get().syncMe(),
          });
        }
      },
      dismissMeBanner: () => set({ meBannerDismissed: true }),
    };
  });
}

export const useAccount = createAccountStore();

export type AccountStore = typeof useAccount;

/** The account store the sign-in views read: the page's one, or a test's own. */
export const AccountStoreContext = createContext<AccountStore>(useAccount);
export const useAccountStore = (): AccountStore => useContext(AccountStoreContext);
