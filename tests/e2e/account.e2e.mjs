// The sign-in screen, the binding rows and the sync card in the real browser over the cloud fake.
import assert from "node:assert/strict";
import { startCloudFake } from "../../scripts/fakes/cloudFake.mjs";
import { accountHarnessUrl } from "./accountHarness.mjs";
import { screen } from "./plannerHarness.mjs";

let ready = null;
/** One fake and one harness build for the file's tests. */
function setup() {
  ready ??= (async () => {
    const fake = await startCloudFake();
    const url = await accountHarnessUrl(fake.baseUrl);
    return { fake, url };
  })();
  return ready;
}

let phoneSeq = 13500000000;

async function open(context, view, seed = {}, tokens = null) {
  const { url } = await setup();
  const page = await context.newPage();
  await page.setViewportSize({ width: 1000, height: 720 });
  const errors = [];
  page.on("pageerror", (err) => errors.push(String(err)));
  // pages of one context share local storage: each starts signed in as asked, or signed out
  await page.addInitScript((t) => {
    if (t) {
      localStorage.setItem("nysk_token", t.accessToken);
      localStorage.setItem("nysk_refresh", t.refreshToken);
    } else {
      localStorage.removeItem("nysk_token");
      localStorage.removeItem("nysk_refresh");
    }
  }, tokens);
  await page.goto(url);
  await page.waitForFunction(() => !!window.__harness);
  await page.evaluate(({ view, seed }) => window.__harness.mount(view, seed), { view, seed });
  page.harnessErrors = errors;
  return page;
}

function signedIn(fake) {
  const phone = String(++phoneSeq);
  fake.addAccount(phone);
  return { phone, tokens: fake.tokensFor(phone) };
}

const MIN = 60_000;
const CARD_STATES = [
  ["off", { syncEnabled: false }],
  ["question", { syncEnabled: true, status: { phase: "needs-choice", choice: { event: 3, todo: 2, goal: 1 } } }],
  [
    "ok",
    { syncEnabled: true, status: { phase: "idle", lastOkAt: Date.now() - 3 * MIN, cloudSeq: 12, pushedTotal: 12 } },
  ],
  [
    "error",
    {
      syncEnabled: true,
      status: {
        phase: "error",
        lastOkAt: Date.now() - 30 * MIN,
        failingSince: Date.now() - 5 * MIN,
        cloudSeq: 12,
        pushedTotal: 3,
      },
    },
  ],
  ["hydrating", { syncEnabled: true, hydrating: true, status: { phase: "idle" } }],
  [
    "bring-rest",
    {
      syncEnabled: true,
      status: {
        phase: "idle",
        lastOkAt: Date.now(),
        cloudSeq: 4,
        pushedTotal: 4,
        leftBehind: 3,
        leftBehindBy: { event: 2, habit: 1 },
      },
    },
  ],
];

export const tests = [
  {
    name: "sign-in: methods, identity, code and the identity choice, light and dark",
    async run({ context }) {
      const { fake } = await setup();
      for (const theme of ["light", "dark"]) {
        const page = await open(context, "login", { theme });
        await page.getByText("手机号登录").waitFor();
        await page.getByText("更多登录方式 (3)").waitFor();
        await screen(page, "signin-home-" + theme);
        await page.close();
      }
      const page = await open(context, "login");
      await page.getByText("手机号登录").click();
      const field = page.getByPlaceholder("手机号");
      await field.fill("1231");
      await field.blur();
      await page.getByText("这不像一个手机号 —— 11 位,1 开头").waitFor();
      await screen(page, "signin-ident-error");
      const phone = String(++phoneSeq);
      await field.fill(phone + "77");
      assert.equal(await field.inputValue(), phone);
      await field.press("Enter");
      await page.getByText("填验证码").waitFor();
      await page.getByText("开发模式验证码:246810(生产经邮件/短信下发)").waitFor();
      await screen(page, "signin-code");
      await page.getByLabel("第 1 位").focus();
      for (const d of "246810") await page.keyboard.type(d);
      await page.getByText("还没有账号").waitFor();
      await screen(page, "signin-choice");
      await page.getByText("我是第一次用栖禾").click();
      await page.waitForFunction(() => !!localStorage.getItem("nysk_token"));
      assert.ok(fake.state.accounts.get(phone), "the account was created");
      assert.deepEqual(page.harnessErrors, []);
    },
  },
  {
    name: "account section: bound identity and the e-mail binding row with its code",
    async run({ context }) {
      const { fake } = await setup();
      const { tokens } = signedIn(fake);
      const page = await open(
        context,
        "account",
        { syncEnabled: true, status: { phase: "idle", lastOkAt: Date.now(), cloudSeq: 3, pushedTotal: 3 } },
        tokens,
      );
      await page.getByText("绑定邮箱").waitFor();
      await screen(page, "account-binding");
      await page.getByRole("button", { name: "绑定", exact: true }).click();
      await page.getByPlaceholder("邮箱地址").fill("Bind.Me@Example.cn");
      await page.getByText("获取验证码").click();
      await page.getByText("已发到 bi***@example.cn · 5 分钟内有效").waitFor();
      await screen(page, "account-binding-code");
      await page.getByLabel("第 1 位").focus();
      for (const d of "246810") await page.keyboard.type(d);
      await page.getByText("邮箱已绑定").waitFor();
      await page.getByText("绑定邮箱").waitFor({ state: "detached" });
      assert.deepEqual(page.harnessErrors, []);
    },
  },
  {
    name: "sync card in each state",
    async run({ context }) {
      const { fake } = await setup();
      const { tokens } = signedIn(fake);
      for (const [name, seed] of CARD_STATES) {
        const page = await open(context, "account", seed, tokens);
        const card = page.locator('[data-testid="sync-settings"]');
        await card.waitFor();
        await card.screenshot({ path: "build/screens/sync-card-" + name + ".png" });
        if (name === "question")
          await card.getByText("这台电脑上已有 3 条日程 / 2 条待办 / 1 个目标,要带到这个账号吗?").waitFor();
        if (name === "error") await card.getByText(/^上次同步 \d\d:\d\d,现在连不上$/).waitFor();
        if (name === "hydrating") {
          await card.getByText("立即同步").click();
          await page.getByText("现在同步不了:本机数据还没读完。读完它自己会同步。").waitFor();
        }
        if (name === "off") await card.getByText("删除云端副本", { exact: true }).first().waitFor();
        assert.deepEqual(page.harnessErrors, []);
        await page.close();
      }
      const page = await open(context, "account", { syncEnabled: true });
      await page.locator('[data-testid="sync-settings"]').getByText("登录之后才能开。").waitFor();
      await page
        .locator('[data-testid="sync-settings"]')
        .screenshot({ path: "build/screens/sync-card-signed-out.png" });
    },
  },
];
