process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import type { Goal, Habit } from "../goals";
import type { ScheduleEvent, Todo } from "../records";
import { clearSearchTarget, openSearchHit, searchShortcutOpens, type SearchNav } from "./navigation";
import {
  buildSearchIndex,
  foldSearchText,
  highlightParts,
  pageFor,
  rankSearch,
  searchStatus,
  searchTerms,
  workspaceHitId,
  type SearchScope,
  type SearchSession,
  type SearchSources,
} from "./search";

const todo = (id: string, title: string, over: Partial<Todo> = {}): Todo => ({ id, title, priority: "mid", done: false, ...over });
const event = (id: string, title: string, over: Partial<ScheduleEvent> = {}): ScheduleEvent => ({
  id,
  title,
  startAt: "2026-03-04T02:00:00.000Z",
  remindBeforeMin: 15,
  repeat: "none",
  activity: [],
  ...over,
});

function sources(over: Partial<SearchSources> = {}): SearchSources {
  return { todos: [], events: [], sessions: [], goals: [], habits: [], facts: [], attachments: [], ...over };
}

const rank = (src: Partial<SearchSources>, query: string, scope: SearchScope = "all") =>
  rankSearch(buildSearchIndex(sources(src), Date.parse("2026-03-04T04:00:00Z")), searchTerms(query), scope);

describe("query terms", () => {
  it.each([
    ["周报  模板", ["周报", "模板"]],
    ["Weekly  REPORT weekly", ["weekly", "report"]],
    ["ＡＢＣ　ｄｅｆ", ["abc", "def"]],
    ["   ", []],
  ])("%j -> %j", (query, terms) => {
    expect(searchTerms(query)).toEqual(terms);
  });

  it("folds full-width letters and runs of white space", () => {
    expect(foldSearchText(" Ｈｅｌｌｏ\t\n Ｗｏｒｌｄ ")).toBe("hello world");
  });
});

describe("ranking", () => {
  it.each([
    ["周报", 100],
    ["周报模板", 70],
    ["写周报", 18],
  ])("the title %s scores %i for the query 周报", (title, score) => {
    expect(rank({ todos: [todo("t", title)] }, "周报").map((h) => h.score)).toEqual([score]);
  });

  it("orders by score and keeps index order on ties", () => {
    const hits = rank({ todos: [todo("a", "写周报"), todo("b", "周报"), todo("c", "交周报"), todo("d", "周报模板")] }, "周报");
    expect(hits.map((h) => [h.entry.target.id, h.score])).toEqual([
      ["b", 100],
      ["d", 70],
      ["a", 18],
      ["c", 18],
    ]);
  });

  it("a two-word query found across the note and the title scores 18 + 8", () => {
    const hits = rank({ todos: [todo("t", "季度周报", { note: "下周一交给 Ada 的周报,附上预算" })] }, "周报 预算");
    expect(hits).toHaveLength(1);
    expect(hits[0]).toMatchObject({ score: 26, field: "备注" });
  });

  it("every term must be covered by the title or a field", () => {
    expect(rank({ todos: [todo("t", "周报", { note: "无关" })] }, "周报 预算")).toEqual([]);
  });

  it("a message matching only through its session title is no hit; the session entry is", () => {
    const sessions: SearchSession[] = [
      {
        id: "s1",
        title: "周报怎么写",
        messages: [
          { id: "m1", role: "user", text: "先列出本周完成的事" },
          { id: "m2", role: "assistant", text: "周报可以分三段" },
        ],
      },
    ];
    const hits = rank({ sessions }, "周报");
    expect(hits.map((h) => [h.entry.target, h.score, h.field])).toEqual([
      [{ kind: "chat", id: "s1", messageId: "m2" }, 70 + 4 - 1, "助手"],
      [{ kind: "chat", id: "s1" }, 70, ""],
    ]);
  });

  it("leaves out absorbed, queued, tool and blank messages and deleted sessions", () => {
    const sessions: SearchSession[] = [
      {
        id: "s1",
        title: "",
        messages: [
          { id: "a", role: "user", text: "周报", absorbed: true },
          { id: "b", role: "user", text: "周报", queued: true },
          { id: "c", role: "assistant", text: "周报", tool: {} },
          { id: "d", role: "user", text: "  " },
        ],
      },
      { id: "s2", title: "周报", deletedAt: "2026-03-01", messages: [{ id: "e", role: "user", text: "周报" }] },
    ];
    expect(rank({ sessions }, "周报")).toEqual([]);
    expect(buildSearchIndex(sources({ sessions })).map((e) => e.title)).toEqual(["未命名对话"]);
  });

  it.each<[SearchScope, string[]]>([
    ["all", ["habit:h", "todo:t", "goal:g", "memory:f", "event:e"]],
    ["todo", ["todo:t"]],
    ["event", ["event:e"]],
    ["note", ["event:e"]],
    ["goal", ["goal:g"]],
    ["habit", ["habit:h"]],
    ["memory", ["memory:f"]],
    ["chat", []],
  ])("scope %s keeps %j", (scope, ids) => {
    const goals: Goal[] = [{ id: "g", title: "跑步半马", createdAt: "", targetNote: "跑完" }];
    const habits: Habit[] = [{ id: "h", title: "跑步", cadence: { per: "day", times: 1 }, createdAt: "", checkIns: [] }];
    const src = {
      todos: [todo("t", "跑步鞋")],
      events: [event("e", "周会", { note: "会后跑步" })],
      goals,
      habits,
      facts: [{ id: "f", text: "喜欢跑步" }],
    };
    expect(rank(src, "跑步", scope).map((h) => h.entry.target.kind + ":" + h.entry.target.id)).toEqual(ids);
  });

  it("under the note scope an event whose title matches but whose note does not is no hit", () => {
    expect(rank({ events: [event("e", "跑步", { note: "带水" })] }, "跑步", "note")).toEqual([]);
  });

  it("finds tags, subtasks, attachment names, places and dates with their labels", () => {
    const src = {
      todos: [todo("t", "整理", { tags: [" 旅行 "], subtasks: [{ id: "s", title: "订酒店", done: false }], dueAt: "2026-03-05T01:00:00Z" })],
      events: [event("e", "出发", { location: "虹桥站" })],
      attachments: [{ owner: { kind: "todo", id: "t" }, name: "行程单.pdf" }],
    };
    expect(rank(src, "旅行")[0].field).toBe("标签");
    expect(rank(src, "酒店")[0].field).toBe("子任务");
    expect(rank(src, "行程单")[0].field).toBe("附件");
    expect(rank(src, "虹桥")[0]).toMatchObject({ field: "地点", snippet: "虹桥站" });
    expect(rank(src, "2026-03-05")[0]).toMatchObject({ field: "日期", entry: { detail: "2026-03-05" } });
  });

  it("skips deleted to-dos, archived or deleted goals and habits, and faded facts; untitled entries say what they are", () => {
    const src = sources({
      todos: [todo("t1", "", { note: "x" }), todo("t2", "旧", { deletedAt: "2026-03-01" })],
      goals: [{ id: "g", title: "旧", createdAt: "", archivedAt: "2026-03-01" }],
      habits: [{ id: "h", title: "旧", cadence: { per: "day", times: 1 }, createdAt: "", checkIns: [], deletedAt: "x" }],
      facts: [{ id: "f1", text: "旧", faded: () => true }, { id: "f2", text: "新的事", faded: () => false }],
    });
    expect(buildSearchIndex(src).map((e) => [e.target.kind, e.title, e.detail])).toEqual([
      ["todo", "未命名待办", ""],
      ["memory", "新的事", "长期记忆"],
    ]);
  });

  it("no terms give no hits", () => {
    expect(rank({ todos: [todo("t", "周报")] }, "  ")).toEqual([]);
  });
});

describe("snippets and highlights", () => {
  it("a snippet from a long note starts with … and the hit stands 12 characters in", () => {
    const note = "零一二三四五六七八九".repeat(5) + "关键" + "尾".repeat(200);
    const [hit] = rank({ todos: [todo("t", "x", { note })] }, "关键");
    expect(hit.snippet.startsWith("…")).toBe(true);
    expect(hit.snippet.endsWith("…")).toBe(true);
    expect(hit.snippet.indexOf("关键")).toBe(1 + 12);
    expect(hit.snippet.length).toBe(1 + 100 + 1);
  });

  it("a short field is shown whole; the first term in the text leads, the longer one on a tie", () => {
    expect(rank({ todos: [todo("t", "x", { note: "买牛奶和面包" })] }, "面包 牛奶")[0].snippet).toBe("买牛奶和面包");
    const long = "开头".repeat(20) + "周报模板" + "尾".repeat(100);
    const snip = rank({ todos: [todo("t", "x", { note: long })] }, "周报 周报模板")[0].snippet;
    expect(snip.slice(1, 13)).toBe("开头".repeat(6));
  });

  it.each([
    ["写周报模板", ["周报"], [["写", false], ["周报", true], ["模板", false]]],
    ["Weekly report", ["report", "weekly"], [["Weekly", true], [" ", false], ["report", true]]],
    ["周报周报", ["周报", "周"], [["周报", true], ["周报", true]]],
    ["<b>周报</b>", ["周报"], [["<b>", false], ["周报", true], ["</b>", false]]],
    ["无关", ["周报"], [["无关", false]]],
  ])("%s marked for %j", (text, terms, parts) => {
    expect(highlightParts(text, terms).map((p) => [p.text, p.mark])).toEqual(parts);
  });
});

describe("paging, status and ids", () => {
  it.each([
    [0, 40, 40],
    [39, 40, 40],
    [40, 40, 80],
    [85, 40, 120],
  ])("active %i on a page of %i shows %i", (active, page, want) => {
    expect(pageFor(active, page)).toBe(want);
  });

  it.each([
    [[], 0, "输入关键词搜索，可用空格组合多个词。"],
    [["周报"], 3, "3 个结果"],
    [["周报"], 0, "没有找到相关内容，试试其他关键词。"],
  ])("status for %j with %i hits", (terms, n, text) => {
    expect(searchStatus(terms, n)).toBe(text);
  });

  it("names the element of a hit", () => {
    expect(workspaceHitId("goal", "g12")).toBe("workspace-hit-goal-g12");
  });
});

describe("the Ctrl/Cmd+K rule", () => {
  const key = (over: Partial<Parameters<typeof searchShortcutOpens>[0]> = {}) => ({
    key: "k",
    ctrlKey: true,
    metaKey: false,
    shiftKey: false,
    altKey: false,
    defaultPrevented: false,
    ...over,
  });
  const ctx = (over: Partial<Parameters<typeof searchShortcutOpens>[1]> = {}) => ({
    disabled: false,
    inert: false,
    dialogOpen: false,
    modalOpen: () => false,
    ...over,
  });
  it.each([
    ["Ctrl+K", key(), ctx(), true],
    ["Cmd+K", key({ ctrlKey: false, metaKey: true }), ctx(), true],
    ["Ctrl+Shift+K", key({ shiftKey: true, key: "K" }), ctx(), false],
    ["Ctrl+Alt+K", key({ altKey: true }), ctx(), false],
    ["plain K", key({ ctrlKey: false }), ctx(), false],
    ["while composing", key({ isComposing: true }), ctx(), false],
    ["key code 229", key({ keyCode: 229 }), ctx(), false],
    ["handled already", key({ defaultPrevented: true }), ctx(), false],
    ["button disabled", key(), ctx({ disabled: true }), false],
    ["inside an inert region", key(), ctx({ inert: true }), false],
    ["an item dialog is open", key(), ctx({ modalOpen: () => true }), false],
    ["the search dialog itself is open", key(), ctx({ dialogOpen: true, modalOpen: () => true }), true],
  ])("%s", (_name, e, c, want) => {
    expect(searchShortcutOpens(e, c)).toBe(want);
  });
});

describe("opening a hit", () => {
  function nav() {
    const calls: string[] = [];
    let target: unknown = null;
    const n: SearchNav = {
      setView: (v) => calls.push("view " + v),
      setPane: (p) => calls.push("pane " + p),
      setAnchor: (d) => calls.push("anchor " + d),
      setActiveSession: (id) => calls.push("session " + id),
      clearSettingsFocus: () => calls.push("settings focus"),
      searchTarget: () => target,
      setSearchTarget: (t) => {
        target = t;
        calls.push("target " + (t ? t.kind : "none"));
      },
    };
    return { n, calls, target: () => target };
  }

  it.each([
    [{ kind: "event", id: "e", day: "2026-03-04" } as const, ["anchor 2026-03-04", "pane line", "view today", "nav today", "target event"]],
    [{ kind: "todo", id: "t" } as const, ["pane list", "view today", "nav today", "target todo"]],
    [{ kind: "chat", id: "s", messageId: "m" } as const, ["session s", "view today", "nav chat", "target chat"]],
    [{ kind: "goal", id: "g" } as const, ["view goals", "nav goals", "target goal"]],
    [{ kind: "habit", id: "h" } as const, ["view habits", "nav habits", "target habit"]],
    [{ kind: "memory", id: "f" } as const, ["settings focus", "view settings", "nav settings", "target memory"]],
  ])("%j", (target, calls) => {
    const h = nav();
    openSearchHit(target, (v) => h.calls.push("nav " + v), h.n);
    expect(h.calls).toEqual(calls);
    expect(h.target()).toBe(target);
  });

  it("clears the target only while it is still the same object", () => {
    const h = nav();
    const first = { kind: "goal", id: "g" } as const;
    openSearchHit(first, undefined, h.n);
    const second = { kind: "goal", id: "g" } as const;
    h.n.setSearchTarget(second);
    clearSearchTarget(first, h.n);
    expect(h.target()).toBe(second);
    clearSearchTarget(second, h.n);
    expect(h.target()).toBeNull();
  });
});

describe("normalising", () => {
  it.each([
    ["周报，预算", "周报,预算"],
    ["周报。预算", "周报。预算"],
    ["a\u00a0b", "a b"],
    ["ｱｲ", "アイ"],
  ])("%j -> %j", (text, want) => {
    expect(foldSearchText(text)).toBe(want);
  });
});
