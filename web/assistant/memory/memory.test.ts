// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudFake, type CloudFake } from "../../../scripts/fakes/cloudFake.mjs";
import { MemoryRepo } from "../../data/memoryRepo";
import { writeQueue as serialQueue } from "../../data/repo";
import { createIdCounter } from "../../planner/ids";
import type { ScheduleEvent } from "../../planner/records";
import { cloudChannel } from "../channels";
import type { AgentMessage } from "../messages";
import { EXTRACTION_PROMPT, extractMemory, hasEvidence, pickFacts } from "./extract";
import { faded, guessCategory, remainingDays, type MemoryFact } from "./facts";
import { createMemoryStore, MEMORY_KEY } from "./memoryStore";
import { createSnapshotCache } from "./snapshots";
import { cleanTitle, titlePrompt, titleSession } from "./title";

function freshStore(repo = new MemoryRepo()) {
  const store = createMemoryStore({ getRepo: async () => repo, writeQueue: serialQueue }, createIdCounter(["m"]));
  return { store, repo };
}

describe("memory store", () => {
  it("moves the id counter past the highest stored id on hydration", async () => {
    const repo = new MemoryRepo();
    const stored: MemoryFact[] = [
      { id: "m99998", text: "旧的", createdAt: "2026-01-01T00:00:00Z" },
      { id: "m12", text: "更旧", createdAt: "2025-01-01T00:00:00Z" },
    ];
    await repo.set(MEMORY_KEY, stored);
    vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_500); // seed 500, far below the stored ids
    const { store } = freshStore(repo);
    await store.getState().hydrate();
    vi.restoreAllMocks();
    const id = store.getState().add("我每天六点起床");
    expect(id).toBe("m99999");
    expect(store.getState().facts.map((f) => f.id)).toEqual(["m99999", "m99998", "m12"]);
  });

  it("trims, cuts to 200 characters, guesses the category and puts the new fact first", async () => {
    const { store, repo } = freshStore();
    await store.getState().hydrate();
    expect(store.getState().add("   ")).toBeNull();
    store.getState().add("  " + "长".repeat(250) + "  ");
    store.getState().add("叫我小林", { source: { kind: "said", at: "2026-02-02T00:00:00Z" } });
    await store.getState().flushMemory();
    const facts = (await repo.get(MEMORY_KEY)) as MemoryFact[];
    expect(facts[0]).toMatchObject({ text: "叫我小林", category: "profile", source: { kind: "said" } });
    expect(facts[1].text).toBe("长".repeat(200));
    store.getState().update(facts[0].id, "   ");
    expect(store.getState().facts[0].text).toBe("叫我小林");
  });

  it("writes an empty list once when nothing is stored, and refuses writes before hydration", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { store, repo } = freshStore();
    store.getState().add("没读完就写");
    await store.getState().flushMemory();
    expect(repo.raw(MEMORY_KEY)).toBeUndefined();
    expect(warn).toHaveBeenCalledWith("[memory] 还没读完就想写,已拦下");
    await store.getState().hydrate();
    await store.getState().flushMemory();
    expect(repo.raw(MEMORY_KEY)).toBe(JSON.stringify(store.getState().facts));
    warn.mockRestore();
  });

  it("stays read-only after a failed read", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const repo = new MemoryRepo();
    await repo.set(MEMORY_KEY, [{ id: "m1", text: "要保住", createdAt: "2026-01-01T00:00:00Z" }]);
    repo.get = async () => {
      throw new Error("disk");
    };
    const { store } = freshStore(repo);
    await store.getState().hydrate();
    expect(error.mock.calls[0][0]).toBe("[memory] 读取失败,本次进入只读");
    store.getState().add("新的");
    await store.getState().flushMemory();
    expect(repo.raw(MEMORY_KEY)).toContain("要保住");
    error.mockRestore();
    warn.mockRestore();
  });

  it.each([
    ["叫我阿东就行", "profile"],
    ["我一般几点睡都不固定", "profile"],
    ["最近工作压力很大", "worry"],
    ["妈妈下个月生日", "people"],
  ])("guesses %s as %s", (text, category) => {
    expect(guessCategory(text)).toBe(category);
  });

  it.each([
    [29.5, 1, false],
    [30, 0, true],
    [0, 30, false],
  ])("a worry %s days old has %s days left", (age, left, gone) => {
    const now = Date.parse("2026-06-01T00:00:00Z");
    const fact: MemoryFact = {
      id: "m1",
      text: "担心",
      createdAt: new Date(now - age * 86_400_000).toISOString(),
      category: "worry",
    };
    expect(remainingDays(fact, now)).toBe(left);
    expect(faded(fact, now)).toBe(gone);
    expect(remainingDays({ ...fact, category: "people" }, now)).toBeUndefined();
  });
});

describe("event snapshot cache", () => {
  const ev = (id: string, seriesId?: string) =>
    ({
      id,
      title: id,
      startAt: "2026-01-01T00:00:00Z",
      remindBeforeMin: 0,
      repeat: "none",
      activity: [],
      ...(seriesId ? { movedFrom: { seriesId, day: "2026-01-01" } } : {}),
    }) as ScheduleEvent;

  it("drops the oldest beyond 50, and a stored id moves to the newest place", () => {
    const cache = createSnapshotCache();
    for (let i = 1; i <= 50; i++) cache.store(ev("e" + i));
    cache.store(ev("e1"));
    cache.store(ev("e51"));
    expect(cache.size()).toBe(50);
    expect(cache.take("e2")).toBeUndefined();
    expect(cache.take("e1")?.id).toBe("e1");
    expect(cache.take("e1")).toBeUndefined();
  });

  it("keeps deep copies and hands out the occurrences moved from a series", () => {
    const cache = createSnapshotCache();
    const original = ev("a", "s1");
    cache.store(original);
    cache.store(ev("b", "s1"));
    cache.store(ev("c", "s2"));
    original.title = "changed";
    expect(cache.takeMovedFrom("s1").map((e) => [e.id, e.title])).toEqual([
      ["a", "a"],
      ["b", "b"],
    ]);
    expect(cache.size()).toBe(1);
  });
});

describe("fact filters", () => {
  it.each([
    ["我对花生过敏", "我对花生过敏,以后点外卖注意", "", [], ["我对花生过敏"]],
    ["用户习惯早起", "明天六点起床去机场赶飞机", "", [], []],
    [
      "- 用户对花生过敏\n2. 无\n* 喜欢吃辣的川菜",
      "我对花生过敏,平时喜欢吃辣的川菜",
      "",
      [],
      ["用户对花生过敏", "喜欢吃辣的川菜"],
    ],
    ["对花生过敏\n对花生 过敏\n喜欢吃辣", "我对花生过敏,喜欢吃辣,还有好多", "", [], ["对花生过敏", "喜欢吃辣"]],
    ["对花生过敏", "我对花生过敏,以后点外卖注意", "", ["我对花生过敏"], []],
    ["收到", "收到收到收到,以后点外卖注意一点", "", [], []],
    ["我不去了", "帮我回复他:我不去了,谢谢邀请", "", [], []],
    ["以后点外卖注意", "我对花生过敏,以后点外卖注意", "以后点外卖注意", [], []],
    ["一二三四五六七八九十".repeat(7), "一二三四五六七八九十".repeat(7), "", [], []],
  ])("answer %j for %j", (answer, user, reply, existing, kept) => {
    expect(pickFacts(answer, user, reply, existing)).toEqual(kept);
  });

  it("counts adjacent pairs as evidence", () => {
    expect(hasEvidence("起床很早", "明天六点起床去机场")).toBe(false);
    expect(hasEvidence("六点起床", "明天六点起床去机场")).toBe(true);
    expect(hasEvidence("明天起床", "明天六点起床去机场")).toBe(true);
  });
});

describe("titles", () => {
  it.each([
    ["标题:「周末搬家清单」。", "周末搬家清单"],
    ["好的,这是标题", null],
    ["<think>想一想</think>\n\n**整理报销单**", "整理报销单"],
    ["<think>没有结束", null],
    ["## 《(体检预约)》!", "体检预约"],
    ["「上午」和「下午」", "「上午」和「下午」"],
    ['"买菜"', "买菜"],
    ["一".repeat(25), null],
    ["一".repeat(24), "一".repeat(24)],
    ["作为助手我建议", null],
  ])("cleans %j to %j", (answer, title) => {
    expect(cleanTitle(answer)).toBe(title);
  });

  it("builds the prompt with its parts", () => {
    expect(titlePrompt("1", "")).toBe(
      "给下面这段对话起一个标题,放在对话列表里,让他一眼认出这段在办什么事。规则:\n- 不超过 16 个字;用他自己的说法,不加评价;\n- 只输出标题本身:不要引号、书名号、句号,不要写「标题:」,不要解释;\n- 他只说了一个字或一个数(比如「1」),就照你的回答写他在问什么。\n\n他说:1\n你回:(这一轮你没回文字)",
    );
  });
});

describe("extraction and titling over the cloud", () => {
  let fake: CloudFake;
  let token: string;
  beforeAll(async () => {
    fake = await startCloudFake();
    fake.addAccount("13800003333");
  });
  afterAll(() => fake.close());
  beforeEach(() => {
    fake.state.requests.length = 0;
    fake.state.chatScript.length = 0;
    token = fake.tokensFor("13800003333").accessToken;
  });
  const channel = () =>
    cloudChannel(fake.baseUrl, () => token, undefined, { online: () => true, fetch: (...a) => fetch(...a) });
  const conversation = (user: string, reply = "好的"): AgentMessage[] => [
    { role: "user", content: [{ type: "text", text: user }], timestamp: 1 },
    {
      ...({ role: "assistant", content: [{ type: "text", text: reply }] } as AgentMessage),
      timestamp: 2,
    } as AgentMessage,
  ];

  it("asks with the user text, an empty line and the prompt, and saves what passes", async () => {
    fake.script({ text: "我对花生过敏\n无" });
    const saved: string[][] = [];
    const report = vi.fn();
    const user = "我对花生过敏,以后点外卖注意一下这个事情哦";
    const lines = await extractMemory(conversation(user), channel(), {
      existing: async () => ["住在杭州"],
      save: async (l) => saved.push(l),
      report,
    });
    expect(lines).toEqual(["我对花生过敏"]);
    expect(saved).toEqual([["我对花生过敏"]]);
    const [request] = fake.requestsTo("/v1/ai/chat");
    expect(request.headers["x-nysk-task"]).toBe("T4_MEMORY");
    expect(request.body.model).toBe("nysk-lite");
    expect(request.body.messages).toEqual([{ role: "user", content: user + "\n\n" + EXTRACTION_PROMPT }]);
    expect(EXTRACTION_PROMPT.split("\n").map((l) => l.startsWith("  "))).toEqual([
      false,
      false,
      false,
      false,
      false,
      false,
      true,
      true,
      true,
      false,
      true,
      true,
      false,
      true,
      false,
      false,
      false,
    ]);
    expect(report).not.toHaveBeenCalled();
  });

  it.each([
    ["一二三四五六七八九十一二三四五六七八九", "19 characters"],
    ["比如说我对花生过敏,以后点外卖注意一下", "an example"],
    ["This is a test of the memory thing, okay", "a test"],
  ])("makes no request for %j (%s)", async (user) => {
    const lines = await extractMemory(conversation(user), channel(), {
      existing: async () => [],
      save: async () => {},
      report: () => {},
    });
    expect(lines).toEqual([]);
    expect(fake.requestsTo("/v1/ai/chat")).toHaveLength(0);
  });

  it("reports a failed completion under its place", async () => {
    fake.script({ status: 500, body: { code: "HTTP_500", message: "boom" } });
    const report = vi.fn();
    await extractMemory(conversation("我对花生过敏,以后点外卖注意一下这个事情哦"), channel(), {
      existing: async () => [],
      save: async () => {},
      report,
    });
    expect(report.mock.calls[0][0]).toBe("agent:memoryExtract:complete");
    expect(report.mock.calls[0][1].name).toBe("CompleteFailed");
  });

  it("titles from the first exchange and hands a clean title over", async () => {
    fake.script({ text: "标题:「周末搬家清单」。" });
    const titles: string[] = [];
    await titleSession(
      conversation("帮我列一下周末搬家要做的事", "好,先打包书"),
      channel(),
      (t) => titles.push(t),
      () => {},
    );
    expect(titles).toEqual(["周末搬家清单"]);
    const body = fake.requestsTo("/v1/ai/chat")[0].body;
    expect(body.messages[0].content).toBe(titlePrompt("帮我列一下周末搬家要做的事", "好,先打包书"));
  });
});
