// Receipts in the chat column over the cloud fake: a turn that creates an event shows its receipt
// card and its undo takes the event out of the list; a batch of receipts with the time-zone hint;
// a confirmation card; the process block open.
import assert from "node:assert/strict";
import { account, NOW, open, setup } from "./chat.e2e.mjs";
import { screen } from "./plannerHarness.mjs";

const desk = { viewport: { width: 1500, height: 800 }, timezoneId: "Asia/Shanghai", locale: "zh-CN" };
const chatInput = (page) => page.getByLabel("对话输入");

/** The pages' tomorrow at that hour, written with an explicit offset. */
function tomorrowAt(hour, offset = "+08:00") {
  const d = new Date(NOW.getTime() + 86_400_000 + 8 * 3_600_000);
  return d.toISOString().slice(0, 10) + "T" + String(hour).padStart(2, "0") + ":00:00" + offset;
}

async function say(page, text) {
  await chatInput(page).fill(text);
  await chatInput(page).press("Enter");
  await page.locator(".chat-row-u .mu", { hasText: text }).waitFor();
}

/** Waits until a text stands alone in the planner's side of the window (outside the chat column) `n` times. */
const inPlanner = (page, text, n) =>
  page.waitForFunction(
    ([t, n]) =>
      [...document.querySelectorAll("body *")].filter((el) => el.childElementCount === 0 && el.textContent === t && !el.closest("[data-testid=chat-panel]")).length === n,
    [text, n],
  );

const eventTitles = (page) => page.evaluate(() => window.__app.useSchedule.getState().events.map((e) => e.title));

export const tests = [
  {
    name: "a turn that creates an event shows its receipt; its undo takes the event out of the list",
    contextOptions: desk,
    async run({ context }) {
      const { fake } = await setup();
      const { tokens } = account(fake);
      const page = await open(context, tokens);
      fake.script(
        { toolCalls: [{ id: "c1", name: "item", arguments: { action: "create", kind: "event", title: "牙医复诊", startAt: tomorrowAt(15) } }] },
        { text: "记下了,明天下午三点。" },
      );
      await say(page, "明天下午三点牙医复诊");
      const card = page.getByTestId("tool-card").filter({ hasText: "牙医复诊" });
      await card.getByText("已创建日程").waitFor();
      await page.getByText("记下了,明天下午三点。").waitFor();
      assert.deepEqual(await eventTitles(page), ["牙医复诊"]);
      await inPlanner(page, "牙医复诊", 1);
      await screen(page, "cards-receipt");
      await card.getByTestId("tool-undo").click();
      await card.getByRole("button", { name: "已撤销" }).waitFor();
      assert.ok(await card.getByRole("button", { name: "已撤销" }).isDisabled());
      assert.deepEqual(await eventTitles(page), []);
      await page.locator(".toast", { hasText: "已撤销创建" }).waitFor();
      await inPlanner(page, "牙医复诊", 0);
      const stored = await page.evaluate(async () => (await window.__app.getRepo()).get("events"));
      assert.deepEqual(stored.map((e) => e.title), []);
      assert.deepEqual(page.errors, []);
    },
  },
  {
    name: "a batch of receipts with the time-zone hint, the process block open, a confirmation card",
    contextOptions: desk,
    async run({ context }) {
      const { fake } = await setup();
      const { tokens } = account(fake);
      const page = await open(context, tokens);
      fake.script(
        {
          thinking: "先看看明天有什么,再把两件事记上。",
          toolCalls: [{ id: "q1", name: "item", arguments: { action: "query", range: "today" } }],
        },
        {
          toolCalls: [
            { id: "b1", name: "item", arguments: { action: "create", kind: "event", title: "部门周会", startAt: tomorrowAt(10) } },
            { id: "b2", name: "item", arguments: { action: "create", kind: "todo", title: "回东京客户邮件", dueAt: tomorrowAt(15, "+09:00") } },
          ],
        },
        { text: "好了,周会和回邮件都记上了。" },
      );
      await say(page, "明天上午十点周会,还有东京时间下午三点前回客户邮件");
      await page.getByText("好了,周会和回邮件都记上了。").waitFor();
      const batch = page.getByTestId("tool-batch");
      await batch.getByText("已创建 2 条").waitFor();
      await batch.getByTestId("batch-undo").filter({ hasText: "全部撤销" }).waitFor();
      await screen(page, "cards-batch");
      if ((await batch.locator(".tc-batch-items").count()) === 0) await batch.locator(".tc-batch > .tc-row .tc-more").click();
      const todo = batch.getByTestId("tool-card").filter({ hasText: "回东京客户邮件" });
      await todo.getByRole("button", { name: /展开/ }).click();
      await todo.getByText(/^原文按 UTC\+9:\d+月\d+日 15:00$/).waitFor();
      const proc = page.getByTestId("turn-process").last();
      await proc.getByRole("button", { name: /处理记录 · 3 次调用/ }).click();
      await proc.getByText("思考摘要").click();
      await proc.getByText("先看看明天有什么,再把两件事记上。").waitFor();
      assert.match(await proc.locator(".tp-sum").getAttribute("title"), /^查了 1 次日程与待办，新建了 2 条/);
      await screen(page, "cards-batch-process");

      await todo.getByTestId("tool-undo").click();
      await batch.getByTestId("batch-undo").filter({ hasText: "撤销其余 1 条" }).click();
      await batch.getByText("已全部撤销").waitFor();
      assert.deepEqual(await eventTitles(page), []);

      // an offline rule draft: the confirmation card
      await page.evaluate(() => {
        const chat = window.__app.useChat.getState();
        const at = new Date(Date.now() + 86_400_000);
        at.setHours(19, 0, 0, 0);
        window.__app.useChat.setState({
          sessions: chat.sessions.map((s) =>
            s.id !== chat.activeId
              ? s
              : {
                  ...s,
                  messages: [
                    ...s.messages,
                    { id: "draft-1", role: "assistant", text: "", draftState: "pending", draft: { kind: "event", title: "和小林吃饭", startAt: at.toISOString(), location: "老地方", remindBeforeMin: 30, ambiguous: ["startAt"] } },
                  ],
                },
          ),
        });
      });
      const draft = page.getByTestId("draft-card");
      await draft.getByText("要记一条 · 日程").waitFor();
      await draft.getByText("请确认高亮字段").waitFor();
      await screen(page, "cards-confirm");
      await draft.getByRole("button", { name: "加上" }).click();
      await draft.getByText("已采纳").waitFor();
      assert.deepEqual(await eventTitles(page), ["和小林吃饭"]);
      assert.deepEqual(page.errors, []);
    },
  },
];
