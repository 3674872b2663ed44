import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudFake, type CloudFake } from "../../../scripts/fakes/cloudFake.mjs";
import { useToasts } from "../../ui/toasts";
import { useLocalAi } from "../../assistant/localAi";
import { useApp } from "../prefs";
import { createCloudAccount, REFRESH_KEY, TOKEN_KEY } from "./account";
import { AccountBindings } from "./AccountBinding";
import { LoginScreen } from "./LoginScreen";
import { LOGIN_PROGRESS_KEY } from "./loginRules";
import { MemoryStorage } from "./memoryStorage";
import { AccountStoreContext, createAccountStore, type AccountStore } from "./useAccount";

let fake: CloudFake;
let storage: MemoryStorage;
let store: AccountStore;
let phoneSeq = 13700000000;

beforeAll(async () => {
  fake = await startCloudFake();
});
afterAll(() => fake.close());
beforeEach(() => {
  storage = new MemoryStorage();
  fake.state.methodsDown = false;
  fake.state.methods = [
    { kind: "phone", available: true, group: "primary" },
    { kind: "email", available: true, group: "primary" },
    { kind: "wechat", available: false, group: "more" },
  ];
  const client = createCloudAccount({ base: fake.baseUrl, storage });
  store = createAccountStore(client, {
    toast: (t) => void useToasts.getState().push(t),
    markSignedIn: () => {},
    now: () => Date.now(),
  });
  useToasts.setState({ toasts: [] } as never);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function mount(forced = true, ui = <LoginScreen forced={forced} />) {
  await act(() => store.getState().loadMethods());
  return render(<AccountStoreContext.Provider value={store}>{ui}</AccountStoreContext.Provider>);
}
const toastTexts = () => useToasts.getState().toasts.map((t) => t.text);
const field = () => screen.getByRole("textbox") as HTMLInputElement;
const cells = () => screen.getAllByRole("textbox", { name: /^第 \d 位$/ }) as HTMLInputElement[];

describe("sign-in screen", () => {
  it("signs a new phone number up: ident, code with the dev hint, a pasted code, the identity choice", async () => {
    const phone = String(++phoneSeq);
    await mount();
    expect(screen.getByText("栖禾")).toBeTruthy();
    fireEvent.click(screen.getByText("手机号登录"));
    fireEvent.change(field(), { target: { value: phone + "9" } });
    expect(field().value).toBe(phone);
    fireEvent.click(screen.getByText("获取验证码"));
    await screen.findByText("填验证码");
    expect(screen.getByText("已发到 " + phone.slice(0, 3) + "****" + phone.slice(-4) + " · 5 分钟内有效")).toBeTruthy();
    expect(screen.getByText("开发模式验证码:246810(生产经邮件/短信下发)")).toBeTruthy();
    expect(screen.getByText("60 秒后可重发")).toBeTruthy();
    expect(JSON.parse(localStorage.getItem(LOGIN_PROGRESS_KEY)!)).toMatchObject({
      stage: "code",
      channel: "phone",
      target: phone,
    });
    fireEvent.paste(cells()[0], { clipboardData: { getData: () => "24-68 10" } });
    await screen.findByText(phone.slice(0, 3) + "****" + phone.slice(-4) + " 还没有账号");
    expect(localStorage.getItem(LOGIN_PROGRESS_KEY)).toBeNull();
    expect(screen.getByText("我之前用邮箱登录过")).toBeTruthy();
    fireEvent.click(screen.getByText("我是第一次用栖禾"));
    await waitFor(() => expect(store.getState().authed).toBe(true));
    expect(storage.getItem(TOKEN_KEY)).toBeTruthy();
    expect(storage.getItem(REFRESH_KEY)).toBeTruthy();
  });

  it("shows the format error only after leaving the field; an e-mail address goes lower-cased", async () => {
    await mount();
    fireEvent.click(screen.getByText("邮箱登录"));
    fireEvent.change(field(), { target: { value: "Me@Example" } });
    expect(screen.queryByText("邮箱格式不正确")).toBeNull();
    fireEvent.blur(field());
    expect(screen.getByText("邮箱格式不正确")).toBeTruthy();
    expect((screen.getByText("获取验证码") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field(), { target: { value: "  Me@Example.CN " } });
    expect(screen.queryByText("邮箱格式不正确")).toBeNull();
    fireEvent.keyDown(field(), { key: "Enter" });
    await screen.findByText("填验证码");
    expect(fake.requestsTo("/v1/auth/code").at(-1)!.body).toEqual({ email: "me@example.cn" });
    expect(screen.getByText("已发到 me***@example.cn · 5 分钟内有效")).toBeTruthy();
    expect(screen.getByText("没收到?看看垃圾邮件")).toBeTruthy();
  });

  it("a reload within 60 s reopens the code stage with the seconds left and no resend button", async () => {
    localStorage.setItem(
      LOGIN_PROGRESS_KEY,
      JSON.stringify({ stage: "code", channel: "phone", target: "13711112222", cooldownUntil: Date.now() + 29_500 }),
    );
    await mount();
    expect(screen.getByText("填验证码")).toBeTruthy();
    expect(screen.getByText("30 秒后可重发")).toBeTruthy();
    expect(screen.queryByText("重发验证码")).toBeNull();
    fireEvent.click(screen.getByText("返回"));
    expect(localStorage.getItem(LOGIN_PROGRESS_KEY)).toBeNull();
    expect(screen.getByText("手机号登录")).toBeTruthy();
  });

  it.each([
    ['{"stage":"ident","channel":"phone","target":"1"}'],
    ['{"stage":"code","channel":"fax","target":"1"}'],
    ['{"stage":"code","channel":"phone","target":""}'],
    ["not json"],
  ])("ignores stored progress %s", async (text) => {
    localStorage.setItem(LOGIN_PROGRESS_KEY, text);
    await mount();
    expect(screen.queryByText("填验证码")).toBeNull();
  });

  it("with no method open still lets the user in and lists the closed methods", async () => {
    fake.state.methods = fake.state.methods.map((m) => ({ ...m, available: false }));
    const entered = vi.spyOn(useApp.getState(), "markEntered");
    await mount();
    expect(screen.getByText("现在还没有可用的登录方式")).toBeTruthy();
    expect(screen.getByText("开通后这里会自己出现。先进去用 —— 日程、提醒都不需要账号。")).toBeTruthy();
    expect(screen.getAllByText("未开通").length).toBe(3);
    fireEvent.click(screen.getByText("手机号登录"));
    expect(toastTexts()).toContain("内测期未开放");
    expect(screen.getByText(/^刚查过 \d\d:\d\d · 还没有开通的方式$/)).toBeTruthy();
    fireEvent.click(screen.getByText("先进去用"));
    entered.mockRestore();
  });

  it("with the local model ready, the zero card names the local chat too", async () => {
    fake.state.methods = fake.state.methods.map((m) => ({ ...m, available: false }));
    useLocalAi.setState({ ready: true });
    await mount();
    expect(screen.getByText("开通后这里会自己出现。先进去用 —— 日程、提醒、本机对话都不需要账号。")).toBeTruthy();
    useLocalAi.setState({ ready: false });
  });

  it("says when the sign-in service cannot be reached", async () => {
    fake.state.methodsDown = true;
    await mount();
    expect(screen.getByText("现在连不上登录服务")).toBeTruthy();
    expect(screen.getByText(/^刚查过 \d\d:\d\d · 没连上$/)).toBeTruthy();
    fake.state.methodsDown = false;
    fireEvent.click(screen.getByText("重新检查"));
    await screen.findByText("手机号登录");
  });

  it("Escape steps back; on a forced home it does nothing, otherwise it closes", async () => {
    await mount(true);
    store.setState({ showLogin: true });
    fireEvent.click(screen.getByText("邮箱登录"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByText("手机号登录")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(store.getState().showLogin).toBe(true);
    expect(screen.queryByText("先不登录")).toBeNull();
    cleanup();
    render(
      <AccountStoreContext.Provider value={store}>
        <LoginScreen forced={false} />
      </AccountStoreContext.Provider>,
    );
    fireEvent.keyDown(window, { key: "Escape" });
    expect(store.getState().showLogin).toBe(false);
  });

  it("a method without a flow says it is not connected yet; more methods open on request", async () => {
    fake.state.methods = [...fake.state.methods.slice(0, 2), { kind: "wechat", available: true, group: "more" }];
    await mount();
    expect(screen.queryByText("微信登录")).toBeNull();
    fireEvent.click(screen.getByText("更多登录方式 (1)"));
    fireEvent.click(screen.getByText("微信登录"));
    expect(toastTexts()).toContain("微信登录尚未接入");
  });
});

describe("binding rows", () => {
  it("binds an e-mail address to a signed-in phone account with the code flow", async () => {
    const phone = String(++phoneSeq);
    fake.addAccount(phone);
    const tokens = fake.tokensFor(phone);
    storage.setItem(TOKEN_KEY, tokens.accessToken);
    store = createAccountStore(createCloudAccount({ base: fake.baseUrl, storage }), {
      toast: () => {},
      markSignedIn: () => {},
      now: () => Date.now(),
    });
    await act(() => store.getState().syncMe());
    await mount(true, <AccountBindings />);
    expect(screen.queryByText("绑定手机号")).toBeNull();
    fireEvent.click(screen.getByText("绑定"));
    fireEvent.change(field(), { target: { value: "Bind" + phone + "@Example.cn" } });
    fireEvent.click(screen.getByText("获取验证码"));
    await screen.findByText("已发到 bi***@example.cn · 5 分钟内有效");
    fireEvent.paste(cells()[0], { clipboardData: { getData: () => "246810" } });
    await waitFor(() => expect(toastTexts()).toContain("邮箱已绑定"));
    expect(store.getState().identitySlots).toEqual({
      phone: phone.slice(0, 3) + "****" + phone.slice(-4),
      email: "b***@example.cn",
    });
    await waitFor(() => expect(screen.queryByText("绑定邮箱")).toBeNull());
  });
});
