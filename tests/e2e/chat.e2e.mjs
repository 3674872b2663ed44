// The chat pane in the real browser over the cloud fake: a typed line gets a streamed reply,
// sign-in first keeps the text, a refused send gives the draft and quote back, the drawer,
// and the phone chat tab with its session list.
import assert from "node:assert/strict";
import { startCloudFake } from "../../scripts/fakes/cloudFake.mjs";
import { cloudAppUrl } from "./chatHarness.mjs";
import { loadApp, skipOnboarding } from "./helpers.mjs";
import { screen } from "./plannerHarness.mjs";

let ready = null;
export function setup() {
  ready ??= (async () => {
    const fake = await startCloudFake();
    fake.scriptTask("T4_MEMORY");
    return { fake, ...(await cloudAppUrl(fake.baseUrl)) };
  })();
  return ready;
}

let phoneSeq = 13700000000;
const desk = { viewport: { width: 1500, height: 800 }, timezoneId: "Asia/Shanghai", locale: "zh-CN" };
const phone = { viewport: { width: 390, height: 844 }, timezoneId: "Asia/Shanghai", locale: "zh-CN" };

export function account(fake) {
  const id = String(++phoneSeq);
  fake.addAccount(id);
  return { id, tokens: fake.tokensFor(id) };
}

// The pages' clock, whenever the tests run: an afternoon, as a start in the morning after the brief's
// time shows that day's brief in the chat.
export const NOW = new Date("2026-03-12T15:00:00+08:00");

export async function open(context, tokens) {
  const { url, appModule } = await setup();
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (err) => errors.push(String(err)));
  await page.clock.install({ time: NOW });
  await page.addInitScript((t) => {
    if (t) {
      localStorage.setItem("nysk_token", t.accessToken);
      localStorage.setItem("nysk_refresh", t.refreshToken);
    }
  }, tokens);
  await page.goto(url);
  await page.locator("nav.rail, nav.phone-tabs").first().waitFor();
  await skipOnboarding(page);
  page.errors = errors;
  await loadApp(page, appModule);
  return page;
}

const chatInput = (page) => page.getByLabel("对话输入");
const replies = (page) => page.locator(".chat-row-a .ma");

export const tests = [
  {
    name: "a typed line in the chat column gets a streamed reply",
    contextOptions: desk,
    async run({ context }) {
      const { fake } = await setup();
      const { tokens } = account(fake);
      const page = await open(context, tokens);
      const panel = page.getByTestId("chat-panel");
      await panel.waitFor();
      await panel.getByText("把要做的事，说给我。").waitFor();
      await panel.getByTestId("chat-status").filter({ hasText: "在线" }).waitFor();
      await screen(page, "chat-desk-empty");
      fake.script({
        thinking: "用户想知道周末安排,先回答。",
        text: "周末有两件事:\n- 周六 **上午十点** 游泳\n- 周日 `19:00` 聚餐",
        chunks: 8,
      });
      await chatInput(page).fill("这周末有什么安排?");
      await chatInput(page).press("Enter");
      await page.locator(".chat-row-u .mu", { hasText: "这周末有什么安排?" }).waitFor();
      const reply = replies(page).last();
      await reply.locator(".chat-li", { hasText: "周日 19:00 聚餐" }).waitFor();
      await page.waitForFunction(() => !document.querySelector(".ma[data-streaming]"));
      assert.equal(await reply.locator("strong").textContent(), "上午十点");
      assert.equal(await chatInput(page).inputValue(), "");
      const sent = fake.requestsTo("/v1/ai/chat").at(-1);
      const last = sent.body.messages.at(-1);
      assert.equal(last.role, "user");
      assert.ok(String(last.content).includes("这周末有什么安排?"), JSON.stringify(last));
      await screen(page, "chat-desk-reply");
      await page.evaluate(() => window.__app.applyTheme("dark"));
      await screen(page, "chat-desk-reply-dark");
      assert.deepEqual(page.errors, []);
    },
  },
  {
    name: "cloud on without sign-in: the button reads 登录后发送 and the typed text survives the login",
    contextOptions: desk,
    async run({ context }) {
      const { fake } = await setup();
      const { id } = account(fake);
      // with the sign-in service unreachable at start the gate lets the app in signed out
      fake.state.methodsDown = true;
      let page;
      try {
        page = await open(context, null);
      } finally {
        fake.state.methodsDown = false;
      }
      const panel = page.getByTestId("chat-panel");
      await panel.getByTestId("chat-status").filter({ hasText: "未登录" }).waitFor();
      await chatInput(page).fill("明天上午九点开周会");
      const send = panel.getByRole("button", { name: "登录后发送" });
      assert.equal(await send.getAttribute("title"), "你打的字会留着");
      await panel.getByText("云端对话需要登录 · ").waitFor();
      await screen(page, "chat-desk-login-first");
      const before = fake.requestsTo("/v1/ai/chat").length;
      await send.click();
      await page.getByRole("button", { name: "重新检查" }).click();
      await page.getByText("手机号登录").click();
      await page.getByPlaceholder("手机号").fill(id);
      await page.getByPlaceholder("手机号").press("Enter");
      await page.getByLabel("第 1 位").focus();
      for (const d of "246810") await page.keyboard.type(d);
      await panel.getByTestId("chat-status").filter({ hasText: "在线" }).waitFor();
      assert.equal(await chatInput(page).inputValue(), "明天上午九点开周会");
      assert.equal(fake.requestsTo("/v1/ai/chat").length, before, "nothing was sent before the login");
      await panel.getByRole("button", { name: "发送" }).waitFor();
      assert.deepEqual(page.errors, []);
    },
  },
  {
    name: "a send refused for length gives the draft and the quote back; a quoted send carries the quote",
    contextOptions: desk,
    async run({ context }) {
      const { fake } = await setup();
      const { tokens } = account(fake);
      const page = await open(context, tokens);
      const quote = "这是上一条回复,".repeat(12);
      fake.script({ text: quote });
      await chatInput(page).fill("说点什么");
      await chatInput(page).press("Enter");
      const reply = replies(page).last();
      await reply.getByText("这是上一条回复", { exact: false }).first().waitFor();
      await page.waitForFunction(() => !document.querySelector(".ma[data-streaming]"));
      await reply.hover();
      await reply.getByRole("button", { name: "引用" }).click();
      await page.getByTestId("chat-quote").waitFor();
      const height = () => chatInput(page).evaluate((e) => e.getBoundingClientRect().height);
      assert.equal(await height(), 28, "one empty line");
      const long = "长".repeat(3990);
      await chatInput(page).fill(long);
      assert.equal(await height(), 96, "a long draft stops at 96 px");
      await page.getByTestId("chat-counter").filter({ hasText: "3,990 / 4,000" }).waitFor();
      await chatInput(page).press("Enter");
      await page.getByText("内容超过 4000 字上限,请精简后发送").waitFor();
      await page.waitForFunction((n) => document.querySelector("[aria-label='对话输入']").value.length === n, long.length);
      assert.equal(await chatInput(page).inputValue(), long);
      assert.ok((await page.getByTestId("chat-quote").textContent()).includes("这是上一条回复"));
      await screen(page, "chat-desk-refused");

      fake.script({ text: "收到引用。" });
      await chatInput(page).fill("那就这样");
      await chatInput(page).press("Enter");
      await replies(page).last().getByText("收到引用。").waitFor();
      const sent = fake.requestsTo("/v1/ai/chat").at(-1).body.messages.at(-1).content;
      const head = [...quote].slice(0, 80).join("");
      assert.ok(String(sent).includes("> " + head + "…\n\n那就这样"), JSON.stringify(sent));
      assert.equal(await page.getByTestId("chat-quote").count(), 0);
      assert.deepEqual(page.errors, []);
    },
  },
  {
    name: "the sessions drawer: groups, rename, search, archive and a selection deleted with their undo",
    contextOptions: desk,
    async run({ context }) {
      const { fake } = await setup();
      const { tokens } = account(fake);
      const page = await open(context, tokens);
      for (const text of ["周三的体检要空腹吗", "帮我想想周末去哪"]) {
        fake.script({ text: "好的,关于「" + text + "」。" });
        await page.getByRole("button", { name: "新建对话" }).click();
        await chatInput(page).fill(text);
        await chatInput(page).press("Enter");
        await replies(page).last().getByText("关于「" + text + "」").waitFor();
      }
      const pill = page.locator(".session-pill");
      await pill.click();
      const drawer = page.getByRole("dialog", { name: "对话列表" });
      await drawer.waitFor();
      assert.equal(await drawer.getByRole("tab", { selected: true }).textContent(), "对话 2");
      assert.deepEqual(await drawer.locator(".drawer-group-h").allTextContents(), ["今天"]);
      assert.deepEqual(await drawer.locator(".drawer-row-t").allTextContents(), ["帮我想想周末去哪", "周三的体检要空腹吗"]);
      await screen(page, "chat-sessions-drawer");

      const row = drawer.locator(".drawer-row", { hasText: "周三的体检要空腹吗" });
      await row.hover();
      await row.getByRole("button", { name: "重命名" }).click();
      await drawer.getByLabel("对话名称").fill("体检");
      await drawer.getByLabel("对话名称").press("Enter");
      await drawer.locator(".drawer-row-t", { hasText: "体检" }).waitFor();

      await drawer.getByPlaceholder("搜标题和内容").fill("周末");
      assert.deepEqual(await drawer.locator(".drawer-row-t").allTextContents(), ["帮我想想周末去哪"]);
      await drawer.getByPlaceholder("搜标题和内容").press("Escape");
      assert.equal(await drawer.getByPlaceholder("搜标题和内容").inputValue(), "");
      await drawer.waitFor();

      const renamed = drawer.locator(".drawer-row", { hasText: "体检" });
      await renamed.hover();
      await renamed.getByRole("button", { name: "归档" }).click();
      const toast = page.locator(".toast", { hasText: "已归档「体检」" });
      await toast.waitFor();
      await drawer.getByRole("tab", { name: "已归档 1" }).waitFor();
      assert.deepEqual(await drawer.locator(".drawer-row-t").allTextContents(), ["帮我想想周末去哪"]);
      // a click outside, on the toast, closes the drawer
      await toast.getByRole("button", { name: "撤销" }).click();
      await drawer.waitFor({ state: "detached" });
      await pill.click();
      await drawer.getByRole("tab", { name: "已归档 0" }).waitFor();
      await drawer.locator(".drawer-row-t", { hasText: "体检" }).waitFor();
      await drawer.getByRole("tab", { name: "已归档 0" }).click();
      await drawer.getByText("还没有归档的对话").waitFor();

      // selection mode: two deleted at once, then brought back with the active one as it was
      await drawer.getByRole("tab", { name: "对话 2" }).click();
      const active = await page.evaluate(() => window.__app.useChat.getState().activeId);
      await drawer.getByRole("button", { name: "选择" }).click();
      for (const t of ["体检", "帮我想想周末去哪"]) await drawer.locator(".drawer-row", { hasText: t }).click();
      await drawer.getByText("已选 2 段").waitFor();
      await drawer.locator(".drawer-selbar").getByRole("button", { name: "删除" }).click();
      const deleted = page.locator(".toast", { hasText: "已删除 2 段对话,30 天内可在设置里找回" });
      await deleted.waitFor();
      assert.equal(await drawer.locator(".drawer-row-t", { hasText: "体检" }).count(), 0);
      await deleted.getByRole("button", { name: "撤销" }).click();
      await page.waitForFunction(
        (id) => {
          const c = window.__app.useChat.getState();
          return c.activeId === id && c.sessions.filter((s) => !s.deletedAt && s.messages.length).length === 2;
        },
        active,
      );
      await pill.click();
      await drawer.getByRole("tab", { name: "对话 2" }).waitFor();
      await page.keyboard.press("Escape");
      await drawer.waitFor({ state: "detached" });
      assert.deepEqual(page.errors, []);
    },
  },
  {
    name: "the phone chat tab shows the pane; its session list searches memories and undoes an archive",
    contextOptions: phone,
    async run({ context }) {
      const { fake } = await setup();
      const { tokens } = account(fake);
      const page = await open(context, tokens);
      await page.locator("nav.phone-tabs").getByRole("button", { name: "说一句" }).click();
      const panel = page.getByTestId("chat-panel");
      await panel.waitFor();
      fake.script({ text: "记下了,周五交报告。" });
      await chatInput(page).fill("周五要交报告");
      await chatInput(page).press("Enter");
      await replies(page).last().getByText("记下了,周五交报告。").waitFor();
      await page.evaluate(() => window.__app.useMemory.getState().add("喜欢在河边跑步"));
      await screen(page, "chat-phone-tab");

      await panel.locator(".session-pill").click();
      const list = page.getByRole("dialog", { name: "会话列表" });
      await list.waitFor();
      await screen(page, "chat-phone-session-list");
      await list.getByPlaceholder("搜索对话与记忆…").fill("河边");
      await list.getByText("记忆 · 1 条").waitFor();
      await list.getByText("喜欢在河边跑步").waitFor();
      assert.equal(await list.locator(".csl-row").count(), 0);
      await list.getByPlaceholder("搜索对话与记忆…").fill("");

      const title = await list.locator(".csl-row-t").first().textContent();
      await list.getByRole("button", { name: "会话「" + title + "」的更多操作" }).click();
      await list.getByRole("button", { name: "归档" }).click();
      const toast = page.locator(".toast", { hasText: "已归档 · 不再出现在列表里" });
      await toast.waitFor();
      await list.locator(".csl-row-t", { hasText: title }).waitFor({ state: "detached" });
      await toast.getByRole("button", { name: "撤销" }).click();
      await list.locator(".csl-row-t", { hasText: title }).waitFor();
      await list.getByRole("button", { name: "返回对话" }).click();
      await list.waitFor({ state: "detached" });
      assert.deepEqual(page.errors, []);
    },
  },
  {
    name: "a narrow window: the round button opens the column; a search hit on a message expands it and rings that message",
    contextOptions: { ...desk, viewport: { width: 1000, height: 760 } },
    async run({ context }) {
      const { fake } = await setup();
      const { tokens } = account(fake);
      const page = await open(context, tokens);
      const opener = page.getByRole("button", { name: "打开对话栏" });
      assert.equal(await opener.getAttribute("title"), "展开对话(Alt+Space)");
      await opener.click();
      fake.script({ text: "第一条回复" });
      await chatInput(page).fill("第一句");
      await chatInput(page).press("Enter");
      await replies(page).last().getByText("第一条回复").waitFor();
      await page.getByRole("button", { name: "折叠对话栏" }).click();
      await opener.waitFor();
      const target = await page.evaluate(() => {
        const c = window.__app.useChat.getState();
        const s = c.sessions.find((x) => x.id === c.activeId);
        const m = s.messages.find((x) => x.role === "user");
        window.__app.useNav.getState().setSearchTarget({ kind: "chat", id: s.id, messageId: m.id });
        return m.id;
      });
      await page.locator('.chat-row.is-ringed[data-mid="' + target + '"]').waitFor();
      assert.equal(await page.evaluate(() => window.__app.useNav.getState().searchTarget), null);
      await page.locator(".chat-row.is-ringed").waitFor({ state: "detached" });
      assert.deepEqual(page.errors, []);
    },
  },
  {
    name: "a question from the model waits above the composer; a click answers it and the turn goes on",
    contextOptions: desk,
    async run({ context }) {
      const { fake } = await setup();
      const { tokens } = account(fake);
      const page = await open(context, tokens);
      fake.script(
        {
          toolCalls: [
            {
              id: "ask1",
              name: "ask",
              arguments: {
                question: "周报要什么时候交?",
                options: [{ label: "今天下班前", description: "今晚 18:00" }, { label: "明天上午" }],
              },
            },
          ],
        },
        { text: "好,那就今天下班前。" },
      );
      await chatInput(page).fill("提醒我交周报");
      await chatInput(page).press("Enter");
      const card = page.getByTestId("chat-ask");
      await card.getByText("周报要什么时候交?").waitFor();
      await screen(page, "chat-desk-question");
      await card.getByRole("button", { name: /今天下班前/ }).click();
      await replies(page).last().getByText("好,那就今天下班前。").waitFor();
      assert.equal(await card.getByRole("button", { name: /今天下班前/ }).isDisabled(), true);
      const results = fake.requestsTo("/v1/ai/chat").flatMap((r) => r.body.messages.filter((m) => m.role === "tool"));
      assert.ok(results.some((m) => String(m.content).includes("今天下班前")), JSON.stringify(results));
      assert.deepEqual(page.errors, []);
    },
  },
  {
    name: "offline in privacy mode: the draft form saves the item as private with its session",
    contextOptions: desk,
    async run({ context }) {
      const { fake } = await setup();
      const { tokens } = account(fake);
      const page = await open(context, tokens);
      await page.evaluate(() => {
        window.__app.useApp.getState().setPrefs({ privacyMode: true });
        window.__app.useNav.getState().setOffline(true);
      });
      await page.getByTestId("chat-status").filter({ hasText: "隐私模式" }).waitFor();
      await chatInput(page).fill("明天下午三点交房租");
      await chatInput(page).press("Enter");
      const form = page.getByTestId("offline-form");
      await form.getByText("离线 · 本机只认出了时间").waitFor();
      await form.getByText("先存下,细节随时能改").waitFor();
      await form.getByRole("radio", { name: "待办" }).click();
      await form.getByText("截止").waitFor();
      await screen(page, "chat-desk-offline-form");
      await form.getByRole("button", { name: "保存" }).click();
      await page.locator(".toast", { hasText: "已存下「交房租」" }).waitFor();
      await form.getByRole("button", { name: "已保存" }).waitFor();
      const saved = await page.evaluate(() => {
        const c = window.__app.useChat.getState();
        const todo = window.__app.useSchedule.getState().todos.find((t) => t.title === "交房租");
        return { source: todo?.source, active: c.activeId, due: new Date(todo?.dueAt).getHours() };
      });
      assert.equal(saved.source.kind, "chat");
      assert.equal(saved.source.private, true);
      assert.equal(saved.source.sessionId, saved.active);
      assert.equal(saved.due, 15);
      assert.deepEqual(page.errors, []);
    },
  },
  {
    name: "the morning brief and evening review show as cards in the chat, once a day",
    contextOptions: desk,
    async run({ context }) {
      const { fake } = await setup();
      const { tokens } = account(fake);
      const page = await open(context, tokens);
      await page.getByTestId("chat-panel").waitFor();
      await page.evaluate(() => {
        const at = (h, m = 0) => {
          const d = new Date();
          d.setHours(h, m, 0, 0);
          return d.toISOString();
        };
        const s = window.__app.useSchedule.getState();
        s.addDraft({ kind: "event", title: "组会", startAt: at(9), endAt: at(10, 30), location: "三楼会议室" });
        s.addDraft({ kind: "event", title: "去医院复诊", startAt: at(15) });
        s.addDraft({ kind: "todo", title: "交季度报告", dueAt: at(23, 30) });
        const c = window.__app.useChat.getState();
        c.pushBrief("morning", "07:30");
        c.pushBrief("morning", "07:30");
        c.pushBrief("review", "22:30");
      });
      const cards = page.getByTestId("brief-card");
      await cards.nth(1).waitFor();
      assert.equal(await cards.count(), 2);
      const morning = cards.first();
      await morning.getByText("早上好,你好。今天 2 件事,另有待办 1 条:").waitFor();
      await morning.locator(".brief-events li", { hasText: "组会" }).getByText("三楼会议室").waitFor();
      assert.equal(await morning.locator(".brief-block").count(), 2);
      const review = cards.nth(1);
      await review.getByText("还有 1 条没做完").waitFor();
      await morning.scrollIntoViewIfNeeded();
      await screen(page, "chat-desk-brief-cards");
      await review.getByRole("button", { name: "顺延到明天" }).click();
      await review.getByText("已顺延到明天").waitFor();
      await screen(page, "chat-desk-review-postponed");
      assert.deepEqual(page.errors, []);
    },
  },
];
