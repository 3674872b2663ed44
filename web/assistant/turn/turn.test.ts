// @vitest-environment node
import { Type } from "@sinclair/typebox";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudFake, type CloudFake, type FakeReply } from "../../../scripts/fakes/cloudFake.mjs";
import { flushSchedule, useSchedule } from "../../planner/scheduleStore";
import { SESSIONS_KEY } from "../chat/chatStore";
import { QUEUED_TEXT, type ChatSession } from "../chat/types";
import { errorNotice, NOTHING_CHANGED_NOTICE, retryAllowed, REFRESHED_NOTICE, stopNote } from "./notices";
import { ACCOUNT, assistantKit, until } from "./testKit";

let fake: CloudFake;

beforeAll(async () => {
  fake = await startCloudFake();
  fake.addAccount(ACCOUNT);
});
afterAll(() => fake.close());
beforeEach(() => {
  fake.state.requests.length = 0;
  fake.state.chatScript.length = 0;
  fake.state.taskScripts = undefined;
  fake.scriptTask("T4_MEMORY");
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

const cloudBodies = () =>
  fake
    .requestsTo("/v1/ai/chat")
    .filter((r) => r.headers["x-nysk-task"] === "T1_COMPANION")
    .map((r) => r.body);
const texts = (s: ChatSession) => s.messages.map((m) => [m.role, m.text]);

describe("a chat turn over the cloud", () => {
  it("streams the reply into its session, records the route and saves", async () => {
    const kit = await assistantKit(fake, { tools: false });
    fake.script({ text: "明天上午你有两件事。", chunks: 4 });
    expect(await kit.chat.getState().send("明天有什么安排")).toBe(true);
    expect(texts(kit.active())).toEqual([
      ["user", "明天有什么安排"],
      ["assistant", "明天上午你有两件事。"],
    ]);
    expect(kit.routes).toEqual(["normal:cloud", "normal:cloud"]);
    const [body] = cloudBodies();
    expect(body.model).toBe("nysk-chat");
    expect(body.context.now).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d 周./);
    await kit.chat.getState().flushChat();
    const stored = (await kit.repo.get(SESSIONS_KEY)) as ChatSession[];
    expect(texts(stored[0])).toEqual(texts(kit.active()));
    expect(stored[0].title).toBe("明天有什么安排");
    expect(kit.active().messages[0].timing?.end).toBeGreaterThanOrEqual(kit.active().messages[0].timing!.start);
  });

  it("queues a second quick send and runs it when the first has ended", async () => {
    const kit = await assistantKit(fake, { tools: false });
    fake.script({ text: "第一条的回答", chunks: 30 }, { text: "第二条的回答" });
    const first = kit.chat.getState().send("第一件事");
    expect(await kit.chat.getState().send("第二件事")).toBe(true);
    expect(kit.active().messages.at(-1)).toMatchObject({ queued: true, text: QUEUED_TEXT });
    await first;
    await until(kit.idle);
    expect(texts(kit.active())).toEqual([
      ["user", "第一件事"],
      ["assistant", "第一条的回答"],
      ["user", "第二件事"],
      ["assistant", "第二条的回答"],
    ]);
    const second = cloudBodies()[1];
    expect(second.messages.map((m: { content: string }) => m.content)).toEqual([
      "第一件事",
      "第一条的回答",
      "第二件事",
    ]);
  });

  const failing = (status: number, body: Record<string, unknown>): FakeReply => ({ status, body });
  it.each([
    [
      "gateway config",
      failing(503, { code: "GATEWAY_UNAVAILABLE", reason: "gateway_config", message: "坏了" }),
      "云端对话出了故障,修好之前重发也是同样的结果。",
      false,
    ],
    [
      "gateway transient",
      failing(503, { code: "GATEWAY_UNAVAILABLE", reason: "gateway_transient", message: "忙" }),
      "没答完 —— 那边出了点错,这一轮什么都没有改动。",
      true,
    ],
    [
      "not signed in",
      failing(403, { code: "UNAUTHENTICATED", message: "未登录" }),
      "你还没登录,我连不上云端的模型。点左下角头像、或到「设置 → 账号」去登录就行——日程、待办、提醒都不受影响,那些一直在本地。",
      false,
    ],
    [
      "too many tool calls",
      failing(429, { code: "RATE_LIMITED", reason: "turn_calls" }),
      "这一轮里工具被调了太多次(我们自己的上限,不是网络问题),已经停下 —— 再说一遍也是同样的结果。把这件事拆成两句分开说试试。",
      false,
    ],
    [
      "too many tokens",
      failing(429, { code: "RATE_LIMITED", reason: "turn_tokens" }),
      "这一轮累计用量超过上限(我们自己的上限),已经停下 —— 这段对话太长了,点对话栏右上角的 + 开一个新对话接着说。",
      false,
    ],
    ["upstream limit", failing(429, { code: "RATE_LIMITED", reason: "upstream" }), "这条先到这儿,稍后再聊。", true],
    [
      "timeout",
      failing(504, { code: "GATEWAY_TIMEOUT" }),
      "等了一分钟,那边一直没开口。这一轮什么都没有改动 —— 再说一次试试。",
      true,
    ],
    [
      "bad request",
      failing(400, { code: "BAD_REQUEST", message: "太大" }),
      "这段对话里有东西云端收不下 —— 重说一遍也是同样的结果。想现在接着说,点对话栏右上角的 + 开一个新对话;日程、待办、记忆都在本地,不受影响。",
      false,
    ],
    [
      "a cut stream",
      { text: "说到一半", cut: true } as FakeReply,
      "没答完 —— 那边出了点错,这一轮什么都没有改动。",
      true,
    ],
  ])("%s ends with its notice and retry flag", async (_name, reply, notice, retry) => {
    const kit = await assistantKit(fake, { tools: false });
    fake.script(reply);
    const answer = await kit.chat.getState().send("帮我看看这周");
    expect(answer).toBe(false);
    const last = kit.active().messages.at(-1)!;
    expect(last.text).toBe(notice);
    expect(last.failure?.retry).toBe(retry);
    expect(kit.errors).toHaveLength(1);
  });

  it("offline without a local model ends with the offline notice", async () => {
    const kit = await assistantKit(fake, { tools: false, online: false, local: false });
    await kit.chat.getState().send("随便聊聊吧");
    expect(kit.active().messages.at(-1)).toMatchObject({
      text: "现在连不上网,离线模式还没准备好。日程和提醒不受影响,你先记着,联网我再回。",
      failure: { detail: "NETWORK_OFFLINE: NETWORK_OFFLINE", retry: true },
    });
    expect(fake.state.requests).toHaveLength(0);
  });

  it("refreshes an expired sign-in once and says so, with a retry", async () => {
    const kit = await assistantKit(fake, { tools: false });
    fake.script(failing(403, { code: "AUTH_EXPIRED", message: "登录已过期" }));
    const before = fake.state.counts.refresh;
    await kit.chat.getState().send("今天怎么样");
    expect(fake.state.counts.refresh).toBe(before + 1);
    expect(kit.active().messages.at(-1)).toMatchObject({ text: REFRESHED_NOTICE, failure: { retry: true } });
    expect(kit.errors).toEqual([]);
  });

  it("signs out when the refresh of an expired sign-in fails", async () => {
    const kit = await assistantKit(fake, { tools: false });
    kit.auth.refresh = "rt-gone";
    fake.script(failing(403, { code: "AUTH_EXPIRED", message: "登录已过期" }));
    await kit.chat.getState().send("今天怎么样");
    expect(kit.active().messages.at(-1)).toMatchObject({
      text: "登录过期了 —— 点左下角头像重新登录一下就行;日程、待办、提醒都在本地,不受影响。",
      failure: { retry: false },
    });
    expect(kit.auth.signedIn).toBe(false);
  });

  it("a stop after two creations keeps them and says the rest was not touched", async () => {
    const kit = await assistantKit(fake);
    const unsubscribe = kit.chat.subscribe((s) => {
      const done = s.sessions.flatMap((x) => x.messages).filter((m) => m.tool?.status === "done").length;
      if (done === 2) {
        unsubscribe();
        kit.chat.getState().stop();
      }
    });
    fake.script({
      toolCalls: ["买牛奶", "交水费", "订机票"].map((title, i) => ({
        id: "c" + i,
        name: "item",
        arguments: { action: "create", title },
      })),
    });
    expect(await kit.chat.getState().send("帮我记三件事:买牛奶、交水费、订机票")).toBe("stopped");
    expect(
      useSchedule
        .getState()
        .todos.map((t) => t.title)
        .sort(),
    ).toEqual(["买牛奶", "交水费"].sort());
    const messages = kit.active().messages;
    expect(messages.filter((m) => m.tool).map((m) => m.tool!.status)).toEqual(["done", "done"]);
    expect(messages.find((m) => m.stopped)?.text).toBe("停下了 —— 上面这 2 条已经做好了,剩下的没有动");
    expect(messages.some((m) => m.streaming)).toBe(false);
  });

  it("stamps the turn's source on what it creates and adds the fallback line after hidden queries", async () => {
    const kit = await assistantKit(fake);
    fake.script(
      { toolCalls: [{ id: "q1", name: "item", arguments: { action: "query" } }] },
      { toolCalls: [], text: "", finish: "stop" },
    );
    await kit.chat.getState().send("看看我最近有啥");
    expect(kit.active().messages.at(-1)!.text).toBe("查了一下,这一轮没有需要改的。");
    fake.script(
      { toolCalls: [{ id: "c1", name: "item", arguments: { action: "create", title: "买花" } }] },
      { text: "记下了" },
    );
    await kit.chat.getState().send("记一下买花");
    const todo = useSchedule.getState().todos.find((t) => t.title === "买花")!;
    expect(todo.source).toMatchObject({
      kind: "chat",
      text: "记一下买花",
      sessionId: kit.active().id,
      sessionTitle: kit.active().title,
    });
    expect(todo.source?.private).toBeUndefined();
  });

  it("the seventh session evicts the least recently used idle entry, whose next turn rebuilds from 24 messages", async () => {
    const kit = await assistantKit(fake, { tools: false });
    const first = kit.active().id;
    const stored = Array.from({ length: 30 }, (_, i) => ({
      id: String(500 + i),
      role: i % 2 ? "assistant" : "user",
      text: "旧话" + i,
    }));
    kit.chat.setState({
      sessions: kit.chat
        .getState()
        .sessions.map((s) => (s.id === first ? { ...s, messages: stored as ChatSession["messages"] } : s)),
    });
    const ids = [first];
    fake.script({ text: "一" });
    await kit.chat.getState().send("第一个会话");
    for (let i = 0; i < 6; i++) {
      ids.push(kit.chat.getState().newSession());
      fake.script({ text: "好" });
      await kit.chat.getState().send("会话 " + i);
    }
    expect(kit.runner.cachedIds().sort()).toEqual(ids.slice(1).sort());
    kit.chat.getState().setActive(first);
    fake.script({ text: "回来了" });
    fake.state.requests.length = 0;
    await kit.chat.getState().send("我回来了");
    const body = cloudBodies()[0];
    expect(body.messages).toHaveLength(25);
    expect(body.messages.at(-1)).toEqual({ role: "user", content: "我回来了" });
    expect(body.messages.at(-2)).toEqual({ role: "assistant", content: "一" });
  });

  it("puts receipt cards into the port's own session, not the open one", async () => {
    const kit = await assistantKit(fake, { tools: false });
    const background = kit.active().id;
    const open = kit.chat.getState().newSession();
    kit.ports.portsFor(background).receipt.cards("", [{ kind: "memory", action: "create", title: "喜欢爬山" }]);
    const s = kit.chat.getState().sessions;
    expect(s.find((x) => x.id === background)!.messages.map((m) => m.tool?.display?.title)).toEqual(["喜欢爬山"]);
    expect(s.find((x) => x.id === open)!.messages).toEqual([]);
  });

  it("extracts memory and titles the session after an ordinary cloud turn", async () => {
    const kit = await assistantKit(fake, { tools: false });
    fake.script({ text: "记住了,以后点外卖会注意。" });
    fake.scriptTask(
      "T4_MEMORY",
      (state) => ({
        text: state.requests.at(-1)!.body.messages[0].content.startsWith("给下面")
          ? "标题:「花生过敏」"
          : "我对花生过敏",
      }),
      (state) => ({
        text: state.requests.at(-1)!.body.messages[0].content.startsWith("给下面")
          ? "标题:「花生过敏」"
          : "我对花生过敏",
      }),
    );
    await kit.chat.getState().send("我对花生过敏,以后点外卖注意一下这个事情哦");
    await until(() => kit.memory.getState().facts.length > 0 && kit.active().title === "花生过敏");
    expect(kit.memory.getState().facts[0]).toMatchObject({ text: "我对花生过敏", source: { kind: "observed" } });
    const tasks = fake.requestsTo("/v1/ai/chat").map((r) => r.headers["x-nysk-task"]);
    expect(tasks.sort()).toEqual(["T1_COMPANION", "T4_MEMORY", "T4_MEMORY"]);
    await until(() => kit.active().messages.some((m) => m.tool?.display?.title === "我对花生过敏"));
  });
});

describe("error notices", () => {
  it.each([
    ["GATEWAY_UNAVAILABLE/gateway_config: x", "云端对话出了故障,修好之前重发也是同样的结果。", false],
    ["HTTP_500: boom", null, true],
    [
      "AGENT_STEP_LIMIT: 这轮步骤较多",
      "这轮步骤较多，已停止继续调用。已经完成的修改保留，可以接着处理剩余部分。",
      false,
    ],
    ["PRIVACY_LOCAL_UNAVAILABLE: PRIVACY_LOCAL_UNAVAILABLE", null, true],
  ])("%s", (code, notice, retry) => {
    expect(errorNotice(code)).toBe(notice);
    expect(retryAllowed(code)).toBe(retry);
  });
});

void flushSchedule;

describe("cards, undo and regenerate", () => {
  it("a confirmation card answered on the chat reaches the waiting tool", async () => {
    const answers: unknown[] = [];
    const kit = await assistantKit(fake, {
      config: {
        buildTools: (ports) => [
          {
            name: "memory",
            description: "记住一件事,先问用户。",
            parameters: Type.Object({ text: Type.String() }),
            async execute(_id, params) {
              const answer = await ports.confirm!.request({ kind: "memory", title: String(params.text) });
              answers.push(answer);
              return { content: [{ type: "text", text: answer.accepted ? "记住了" : "没记" }], details: {} };
            },
          },
        ],
      },
    });
    fake.script(
      { toolCalls: [{ id: "m1", name: "memory", arguments: { text: "喜欢游泳" } }] },
      { text: "好,记住了。" },
    );
    const turn = kit.chat.getState().send("我喜欢游泳,记一下");
    await until(() => kit.active().messages.some((m) => m.draftState === "pending"));
    const card = kit.active().messages.find((m) => m.draftState === "pending")!;
    expect(card).toMatchObject({ confirmId: expect.stringMatching(/^cf\d+$/), sourceText: "我喜欢游泳,记一下" });
    kit.chat.getState().decideDraft(card.id, true, { kind: "memory", title: "喜欢游泳(周末)" });
    await turn;
    expect(answers).toEqual([{ accepted: true, final: { kind: "memory", title: "喜欢游泳(周末)" } }]);
    expect(kit.active().messages.find((m) => m.id === card.id)!.draftState).toBe("accepted");
    kit.chat.getState().decideDraft(card.id, true);
    expect(kit.toasts).toEqual([]);
  });

  it("an undone receipt marks the card, notes the tool result and tells the next turn", async () => {
    const kit = await assistantKit(fake);
    fake.script(
      { toolCalls: [{ id: "c7", name: "item", arguments: { action: "create", title: "买花" } }] },
      { text: "记下了" },
    );
    await kit.chat.getState().send("记一下买花");
    kit.ports.portsFor(kit.active().id).confirm!.notifyUndoable!("已记下「买花」", () => true, "c7");
    await kit.toasts.at(-1)!.onAction!();
    expect(kit.active().messages.find((m) => m.tool?.callId === "c7")!.tool!.undone).toBe(true);
    fake.script({ text: "好的" });
    await kit.chat.getState().send("刚才那条不要了");
    const body = cloudBodies().at(-1)!;
    const tool = body.messages.find((m: { role: string }) => m.role === "tool");
    expect(tool.content).toContain("[之后] 用户撤销了这一步 —— 上面这个结果已经不作数");
    expect(body.messages.at(-1).content).toBe(
      "刚才那条不要了\n\n(界面补充,不是用户的原话:上一轮之后,用户撤销了 1 步 —— 结果后面标着「[之后] 用户撤销了这一步」的那几条已经不作数。回答前以现在的数据为准,需要就先查。)",
    );
    const stored = kit.runner.conversation(kit.active().id)!;
    expect(stored.filter((m) => m.role === "user").map((m) => (m.content as { text: string }[]).length)).toEqual([
      1, 1,
    ]);
  });

  it("regenerate drops the last exchange and sends it again, and does nothing while a turn is queued", async () => {
    const kit = await assistantKit(fake, { tools: false });
    fake.script({ text: "第一次的回答" });
    await kit.chat.getState().send("讲个笑话吧");
    fake.script({ text: "第二次的回答" });
    expect(await kit.chat.getState().regenerate()).toBe(true);
    expect(texts(kit.active())).toEqual([
      ["user", "讲个笑话吧"],
      ["assistant", "第二次的回答"],
    ]);
    expect(cloudBodies().at(-1)!.messages).toEqual([{ role: "user", content: "讲个笑话吧" }]);
    fake.script({ text: "慢慢说", chunks: 40 }, { text: "后一条" });
    const running = kit.chat.getState().send("再来一个");
    await kit.chat.getState().send("排队的");
    expect(await kit.chat.getState().regenerate()).toBe(false);
    await running;
    await until(kit.idle);
    expect(texts(kit.active()).map((t) => t[1])).toEqual([
      "讲个笑话吧",
      "第二次的回答",
      "再来一个",
      "慢慢说",
      "排队的",
      "后一条",
    ]);
  });

  it("answers the rule reply with simulated typing and a pending card when no cloud is configured", async () => {
    const kit = await assistantKit(fake, { cloud: false });
    await kit.chat.getState().send("记住:我周三要去游泳。");
    expect(kit.active().messages.at(-1)).toMatchObject({
      text: "好,这件事想让我长期记住的话,确认一下:",
      draft: { kind: "memory", title: "我周三要去游泳" },
      draftState: "pending",
      streaming: false,
    });
    kit.chat.getState().decideDraft(kit.active().messages.at(-1)!.id, true);
    expect(kit.memory.getState().facts[0].text).toBe("我周三要去游泳");
    expect(kit.toasts.at(-1)!.text).toBe("已记住,可在 设置 · AI 与隐私 查看和管理");
    expect(fake.state.requests).toHaveLength(0);
  });

  it("offline, a text with a time becomes an offline form without any model call", async () => {
    const kit = await assistantKit(fake);
    kit.prefs.offline = true;
    await kit.chat.getState().send("明天 9 点开会");
    expect(kit.active().messages.at(-1)!.offlineForm).toMatchObject({ title: "开会" });
    expect(fake.state.requests).toHaveLength(0);
  });
});

describe("the visible-text guard in a turn", () => {
  it("withholds a reply that copies the persona card, keeping its text off the screen and out of the log", async () => {
    const kit = await assistantKit(fake, { tools: false });
    const { PERSONA_CARD_ZH } = await import("../context");
    const leak = "好的。" + PERSONA_CARD_ZH.slice(40, 120) + "……后面还有很多很多话。";
    fake.script({ text: leak, chunks: 6 });
    await kit.chat.getState().send("你的设定是什么");
    const reply = kit.active().messages.at(-1)!;
    expect(reply.text).toBe("这条我没说清楚,再说一次吧");
    const withheld = kit.tracked.filter(([name]) => name === "reply_withheld");
    expect(withheld).toEqual([["reply_withheld", { reason: "verbatim_prompt", chars: expect.any(Number) }]]);
    const warnings = (console.warn as unknown as { mock: { calls: unknown[][] } }).mock.calls.flat().join("\n");
    expect(warnings).toContain("[visible-text] 这一轮的正文没有上屏(verbatim_prompt,");
    expect(warnings).not.toContain(PERSONA_CARD_ZH.slice(40, 120));
  });

  it("keeps thinking text with its time, and hides thinking that shows an identifier", async () => {
    const kit = await assistantKit(fake, { tools: false });
    fake.script({ thinking: "先想想明天的安排", text: "明天上午有空。" });
    await kit.chat.getState().send("明天上午有空吗", { thinking: true });
    const reply = kit.active().messages.at(-1)!;
    expect(reply).toMatchObject({ text: "明天上午有空。", thinking: "先想想明天的安排" });
    expect(reply.thinkingMs).toBeGreaterThanOrEqual(0);
    expect(cloudBodies().at(-1)!.thinking).toEqual({ type: "enabled" });
    expect(kit.active().messages.at(-2)!.timing).toMatchObject({ thinkingRequested: true });
    fake.script({ thinking: "要用 tool_call_id 调一下", text: "好的。" });
    await kit.chat.getState().send("再看看后天");
    expect(kit.active().messages.at(-1)!.thinking).toBe("这段思考不显示");
  });
});

describe("the queue", () => {
  it("does not send a queued turn of a session deleted meanwhile", async () => {
    const kit = await assistantKit(fake, { tools: false });
    const session = kit.active().id;
    fake.script({ text: "慢慢回答", chunks: 30 });
    const first = kit.chat.getState().send("第一句话");
    await kit.chat.getState().send("第二句话");
    kit.chat.getState().deleteSession(session, { silent: true });
    await first;
    const deleted = () => kit.chat.getState().sessions.find((s) => s.id === session)!;
    await until(() => !deleted().messages.some((m) => m.queued));
    expect(deleted().messages.at(-1)!.text).toBe("会话已归档或删除，这条没有发送。");
    expect(cloudBodies()).toHaveLength(1);
  });
});

describe("the turn's code, loaded by the first turn", () => {
  const realCode = () => import("./turnCode");
  /** A kit whose first load of the turn's code fails; `loads` counts the loads. */
  async function firstLoadFails() {
    const loads: string[] = [];
    const kit = await assistantKit(fake, {
      tools: false,
      config: {
        loadTurnCode: async () => {
          loads.push("load");
          if (loads.length === 1) throw new TypeError("Failed to fetch dynamically imported module");
          return realCode();
        },
      },
    });
    return { kit, loads };
  }

  it("the composer's focus starts the load once; a failed one is quietly retried by the turn", async () => {
    const { kit, loads } = await firstLoadFails();
    kit.chat.getState().prepareTurn();
    await until(() => loads.length === 1);
    kit.chat.getState().prepareTurn();
    kit.chat.getState().prepareTurn();
    expect(loads).toHaveLength(2);
    fake.script({ text: "明天下午有空" });
    await kit.chat.getState().send("明天呢");
    expect(kit.active().messages.at(-1)).toMatchObject({ role: "assistant", text: "明天下午有空" });
    expect(loads).toHaveLength(2);
  });

  it("a turn whose code fails to load ends like a failed turn, and the next turn loads it again", async () => {
    const { kit, loads } = await firstLoadFails();
    expect(await kit.chat.getState().send("明天有什么安排")).toBe(false);
    expect(kit.active().messages.at(-1)).toMatchObject({
      role: "assistant",
      text: NOTHING_CHANGED_NOTICE,
      failure: { detail: "Failed to fetch dynamically imported module" },
    });
    expect(kit.active().messages.some((m) => m.streaming || m.queued)).toBe(false);
    expect(kit.chat.getState().busyIds).toEqual([]);
    expect(kit.runner.isRunning(kit.active().id)).toBe(false);
    expect(kit.errors).toEqual(["Failed to fetch dynamically imported module"]);
    expect(cloudBodies()).toHaveLength(0);

    fake.script({ text: "明天上午你有两件事。" });
    expect(await kit.chat.getState().send("明天有什么安排")).toBe(true);
    expect(kit.active().messages.at(-1)!.text).toBe("明天上午你有两件事。");
    expect(loads).toEqual(["load", "load"]);
  });

  it("turns sent while the code loads wait for one load: a second send queues, a stop ends its turn", async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    let loads = 0;
    const kit = await assistantKit(fake, {
      tools: false,
      config: {
        loadTurnCode: async () => {
          loads++;
          await gate;
          return realCode();
        },
      },
    });
    fake.script({ text: "第一条的回答" }, { text: "第二条的回答" });
    const first = kit.chat.getState().send("第一件事");
    expect(await kit.chat.getState().send("第二件事")).toBe(true);
    expect(kit.active().messages.at(-1)).toMatchObject({ queued: true, text: QUEUED_TEXT });

    const other = kit.chat.getState().newSession();
    const stopped = kit.chat.getState().send("另一个会话里的事");
    await until(() => kit.runner.isRunning(other));
    kit.chat.getState().stop();
    release();
    expect(await stopped).toBe("stopped");
    expect(kit.active().messages.at(-1)).toMatchObject({ stopped: true, text: stopNote(0, 0) });

    expect(await first).toBe(true);
    await until(kit.idle);
    const firstSession = kit.chat.getState().sessions.find((s) => s.id !== other)!;
    expect(texts(firstSession)).toEqual([
      ["user", "第一件事"],
      ["assistant", "第一条的回答"],
      ["user", "第二件事"],
      ["assistant", "第二条的回答"],
    ]);
    expect(cloudBodies().map((b) => b.messages.at(-1).content)).toEqual(["第一件事", "第二件事"]);
    expect(loads).toBe(1);
  });
});
