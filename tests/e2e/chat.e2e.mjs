// The chat pane in the real browser over the cloud fake: a typed line gets a streamed reply,
// sign-in first keeps the text, a refused send gives the draft and quote back, the drawer,
// and the phone chat tab with its session list.
import assert from "node:assert/strict";
import { startCloudFake } from "../../scripts/fakes/cloudFake.mjs";
import { cloudAppUrl } from "./chatHarness.mjs";
import { skipOnboarding } from "./helpers.mjs";
import { screen } from "./plannerHarness.mjs";

let ready = null;
function setup() {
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

function account(fake) {
  const id = String(++phoneSeq);
  fake.addAccount(id);
  return { id, tokens: fake.tokensFor(id) };
}

async function open(context, tokens) {
  const { url } = await setup();
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (err) => errors.push(String(err)));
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
      assert.deepEqual(page.errors, []);
    },
  },
];
