// @vitest-environment node
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudFake, type CloudFake } from "../../../scripts/fakes/cloudFake.mjs";
import { createCloudAccount, REFRESH_KEY, signInTarget, TOKEN_KEY } from "./account";
import {
  createAccountStore,
  TEXT_ME_FAILED,
  TEXT_SESSION_EXPIRED,
  type AccountPorts,
  type ToastInput,
} from "./useAccount";
import { MemoryStorage } from "./memoryStorage";

let fake: CloudFake;
let storage: MemoryStorage;
let toasts: ToastInput[];
let ports: AccountPorts;

beforeAll(async () => {
  fake = await startCloudFake();
});
afterAll(() => fake.close());
beforeEach(() => {
  storage = new MemoryStorage();
  toasts = [];
  ports = { toast: (t) => void toasts.push(t), markSignedIn: vi.fn(), now: () => 1_700_000_000_000 };
  Object.assign(fake.state, { cooldownSeconds: 0, methodsDown: false, omitTicket: false, refreshDelayMs: 0 });
  fake.state.counts.refresh = 0;
});
afterEach(() => vi.useRealTimers());

function setup(fetchImpl?: typeof fetch) {
  const client = createCloudAccount({ base: fake.baseUrl + "/", storage, fetch: fetchImpl });
  return { client, store: createAccountStore(client, ports) };
}

function signedInAs(identity: string) {
  const tokens = fake.tokensFor(identity);
  storage.setItem(TOKEN_KEY, tokens.accessToken);
  storage.setItem(REFRESH_KEY, tokens.refreshToken);
}

async function codeLogin(store: ReturnType<typeof setup>["store"], identity: string) {
  await store.getState().sendCode(identity);
  await store.getState().login(identity, "246810");
}

let phoneSeq = 13900000000;
const newPhone = () => String(++phoneSeq);

describe("signInTarget", () => {
  it.each([
    ["me@example.cn", { email: "me@example.cn" }],
    ["13800138000", { phone: "13800138000" }],
    ["me@localhost", { phone: "me@localhost" }],
    ["a b@example.com", { phone: "a b@example.com" }],
  ])("%s", (text, want) => expect(signInTarget(text)).toEqual(want));
});

describe("cloudAccount", () => {
  it("is off with an empty base address even when tokens are stored", () => {
    storage.setItem(TOKEN_KEY, "t");
    const client = createCloudAccount({ base: "", storage });
    const store = createAccountStore(client, ports);
    expect(client.enabled()).toBe(false);
    expect(store.getState()).toMatchObject({ enabled: false, authed: false });
  });

  it("shares one refresh between callers that meet a 401 together", async () => {
    const phone = newPhone();
    fake.addAccount(phone);
    signedInAs(phone);
    fake.expireAccessTokens();
    fake.state.refreshDelayMs = 30;
    const { client } = setup();
    const before = storage.getItem(TOKEN_KEY);
    const replies = await Promise.all([client.me(), client.authedJson("/v1/me"), client.me()]);
    expect(fake.state.counts.refresh).toBe(1);
    for (const r of replies) expect(r).toMatchObject({ phoneMasked: phone.slice(0, 3) + "****" + phone.slice(-4) });
    expect(storage.getItem(TOKEN_KEY)).not.toBe(before);
  });

  it("does not refresh a second 401 of the same request", async () => {
    const phone = newPhone();
    fake.addAccount(phone);
    signedInAs(phone);
    fake.expireAccessTokens();
    const staleAfterRefresh: typeof fetch = async (input, init) => {
      const response = await fetch(input, init);
      if (String(input).endsWith("/v1/auth/refresh")) fake.expireAccessTokens();
      return response;
    };
    const { client } = setup(staleAfterRefresh);
    await expect(client.authedJson("/v1/me")).rejects.toMatchObject({
      status: 401,
      code: "AUTH_EXPIRED",
      message: "登录已过期",
    });
    expect(fake.state.counts.refresh).toBe(1);
    expect(fake.requestsTo("/v1/me").length).toBeGreaterThanOrEqual(2);
  });

  it("leaves the tokens as they are when the refresh fails", async () => {
    storage.setItem(TOKEN_KEY, "old-access");
    storage.setItem(REFRESH_KEY, "old-refresh");
    const { client } = setup();
    await expect(client.me()).rejects.toMatchObject({ message: "unauthorized", status: 401 });
    expect(storage.map).toEqual(
      new Map([
        [TOKEN_KEY, "old-access"],
        [REFRESH_KEY, "old-refresh"],
      ]),
    );
    expect(await client.refresh()).toBe(false);
    storage.removeItem(REFRESH_KEY);
    const calls = fake.state.counts.refresh;
    expect(await client.refresh()).toBe(false);
    expect(fake.state.counts.refresh).toBe(calls);
  });

  it("treats a body that is not JSON as an empty object", async () => {
    const stub =
      (status: number): typeof fetch =>
      async () =>
        new Response("<html>", { status });
    const ok = createCloudAccount({ base: "http://x", storage, fetch: stub(200) });
    expect(await ok.requestCode("13800138000")).toEqual({});
    const failing = createCloudAccount({ base: "http://x", storage, fetch: stub(500) });
    await expect(failing.authedJson("/v1/sync")).rejects.toMatchObject({ message: "请求失败", status: 500 });
    await expect(failing.requestCode("x")).rejects.toMatchObject({ message: "请求失败", body: {} });
    await expect(failing.methods()).rejects.toThrow("methods unavailable");
  });

  it("rejects network failures with their message", async () => {
    const client = createCloudAccount({ base: "http://127.0.0.1:1", storage });
    await expect(client.requestCode("13800138000")).rejects.toThrow();
    const store = createAccountStore(client, ports);
    await store.getState().sendCode("13800138000");
    expect(store.getState().error).not.toBe("");
    expect(store.getState().busy).toBe(false);
  });
});

describe("useAccount", () => {
  it("loads the sign-in methods, and marks a failure", async () => {
    const { store } = setup();
    await store.getState().loadMethods();
    expect(store.getState()).toMatchObject({
      methodsState: "ok",
      anyAvailable: true,
      methodsCheckedAt: 1_700_000_000_000,
    });
    fake.state.methodsDown = true;
    await store.getState().loadMethods();
    expect(store.getState().methodsState).toBe("failed");
  });

  it("sends a code: hint, validity and a 60-second countdown that a second request restarts", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { store } = setup();
    const phone = newPhone();
    await store.getState().sendCode(phone);
    expect(store.getState()).toMatchObject({ devCodeHint: "246810", codeTtlMinutes: 5, countdown: 60, busy: false });
    vi.advanceTimersByTime(5000);
    expect(store.getState().countdown).toBe(55);
    await store.getState().sendCode(phone);
    expect(store.getState().countdown).toBe(60);
    vi.advanceTimersByTime(60_000);
    expect(store.getState().countdown).toBe(0);
  });

  it("starts the countdown from coolSeconds on SMS_COOLDOWN", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    fake.state.cooldownSeconds = 42;
    const { store } = setup();
    const phone = newPhone();
    await store.getState().sendCode(phone);
    await store.getState().sendCode(phone);
    expect(store.getState()).toMatchObject({ countdown: 42, error: "发送太频繁", errorCode: "SMS_COOLDOWN" });
  });

  it("signs in to an existing account and fetches it", async () => {
    const email = "ann" + newPhone() + "@example.cn";
    fake.addAccount(email);
    const { store } = setup();
    await codeLogin(store, email);
    expect(store.getState()).toMatchObject({
      authed: true,
      showLogin: false,
      identityMasked: "a***@example.cn",
      phoneMasked: "",
      devCodeHint: "",
      meState: "ok",
      identitySlots: { phone: null, email: "a***@example.cn" },
      busy: false,
    });
    expect(fake.requestsTo("/v1/auth/login").at(-1)!.body).toEqual({ email, code: "246810", identityChoice: true });
    expect(storage.getItem(TOKEN_KEY)).toMatch(/^[\w-]+\.[\w-]+\.fake$/);
    expect(storage.getItem(REFRESH_KEY)).toMatch(/^rt-/);
    expect(ports.markSignedIn).toHaveBeenCalledTimes(1);
  });

  it("shows the server's message for a wrong code", async () => {
    const { store } = setup();
    await store.getState().login(newPhone(), "000000");
    expect(store.getState()).toMatchObject({ authed: false, error: "验证码不对", errorCode: "CODE_INVALID" });
  });

  it("signs up a new identity from the pending identity", async () => {
    const phone = newPhone();
    const { store } = setup();
    await codeLogin(store, phone);
    const pending = store.getState().pendingIdentity;
    expect(pending).toMatchObject({
      kind: "phone",
      others: ["email"],
      identityMasked: phone.slice(0, 3) + "****" + phone.slice(-4),
    });
    expect(pending!.ticket).toMatch(/^tk-/);
    expect(store.getState().devCodeHint).toBe("");
    await store.getState().signupFirstTime();
    expect(store.getState()).toMatchObject({
      authed: true,
      pendingIdentity: null,
      meState: "ok",
      phoneMasked: pending!.identityMasked,
    });
  });

  it("shows the message when IDENTITY_NEW comes without a ticket", async () => {
    fake.state.omitTicket = true;
    const phone = newPhone();
    const { store } = setup();
    await codeLogin(store, phone);
    expect(store.getState()).toMatchObject({
      pendingIdentity: null,
      error: "这个身份还没有账号",
      errorCode: "IDENTITY_NEW",
    });
  });

  it("binds a new identity after signing in to an existing account", async () => {
    const fresh = "new" + newPhone() + "@example.cn";
    const existing = newPhone();
    fake.addAccount(existing);
    const { store } = setup();
    await codeLogin(store, fresh);
    store.getState().chooseExisting();
    expect(store.getState()).toMatchObject({ pendingIdentity: null, countdown: 0, bindAfterLogin: { kind: "email" } });
    await codeLogin(store, existing);
    expect(toasts.map((t) => t.text)).toEqual(["n***@example.cn 已绑到这个账号"]);
    expect(store.getState()).toMatchObject({
      authed: true,
      bindAfterLogin: null,
      identitySlots: { phone: existing.slice(0, 3) + "****" + existing.slice(-4), email: "n***@example.cn" },
    });
  });

  it("says why a bind after signing in failed", async () => {
    const fresh = newPhone();
    const existing = newPhone();
    fake.addAccount(existing);
    const { store } = setup();
    await codeLogin(store, fresh);
    store.getState().chooseExisting();
    fake.addAccount(fresh); // someone else took it meanwhile
    await codeLogin(store, existing);
    const masked = fresh.slice(0, 3) + "****" + fresh.slice(-4);
    expect(toasts[0]).toMatchObject({ text: masked + " 没绑上 —— 这个身份已被别的账号占用", icon: "bell", ttl: 15000 });
    expect(store.getState().authed).toBe(true);
  });

  it("binds an identity with a code from the settings", async () => {
    const phone = newPhone();
    fake.addAccount(phone);
    signedInAs(phone);
    const { store } = setup();
    const email = "b" + newPhone() + "@example.cn";
    await store.getState().sendCode(email);
    expect(await store.getState().bindIdentity(email, "246810")).toBe(true);
    expect(store.getState()).toMatchObject({
      devCodeHint: "",
      identityMasked: "b***@example.cn",
      identitySlots: { email: "b***@example.cn" },
    });
    expect(await store.getState().bindIdentity(email, "111111")).toBe(false);
    expect(store.getState().error).toBe("验证码不对");
  });

  it("signs out at start when the session has expired", async () => {
    storage.setItem(TOKEN_KEY, "stale");
    const { store } = setup();
    expect(store.getState().authed).toBe(true);
    await store.getState().syncMe();
    expect(store.getState()).toMatchObject({ authed: false, meState: "idle" });
    expect(toasts).toEqual([{ text: TEXT_SESSION_EXPIRED, icon: "bell" }]);
    expect(storage.map.size).toBe(0);
  });

  it("keeps the sign-in and shows the failed state when the fetch right after signing in gets a 401", async () => {
    storage.setItem(TOKEN_KEY, "stale");
    const { store } = setup();
    await store.getState().syncMe(true);
    expect(store.getState()).toMatchObject({ authed: true, meState: "failed", meBannerDismissed: false });
    expect(toasts[0]).toMatchObject({ text: TEXT_ME_FAILED, icon: "bell", holdMs: 15000, actionLabel: "重试" });
    toasts[0].onAction!();
    await vi.waitFor(() => expect(store.getState().authed).toBe(false));
  });

  it("logs out and clears the identity", async () => {
    const phone = newPhone();
    fake.addAccount(phone);
    signedInAs(phone);
    const { store } = setup();
    await store.getState().syncMe();
    expect(store.getState().meState).toBe("ok");
    store.getState().logout();
    expect(store.getState()).toMatchObject({ authed: false, meState: "idle", identityMasked: "", identitySlots: null });
    expect(storage.map.size).toBe(0);
  });
});
