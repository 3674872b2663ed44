// Building the search index and answering a query over 10,000 to-dos, 10,000 events and 5,000
// chat messages, beside a plain substring scan over the same texts.
// Run: npx vitest bench --run web/planner/search
import { afterAll, bench, describe } from "vitest";
import type { ScheduleEvent, Todo } from "../records";
import { buildSearchIndex, rankSearch, searchTerms, type SearchSession, type SearchSources } from "./search";

const N = 10_000;
const WORDS = ["周报", "预算", "会议", "跑步", "采购", "复盘", "面试", "设计", "review", "Plan"];
const word = (i: number) => WORDS[i % WORDS.length] + WORDS[(i * 7) % WORDS.length];
const todos: Todo[] = Array.from({ length: N }, (_, i) => ({
  id: "t" + i,
  title: "待办 " + word(i) + " " + i,
  priority: "mid",
  done: i % 5 === 0,
  note: i % 3 ? "记得带上" + word(i + 3) + "的材料,周五之前发出" : undefined,
  tags: i % 4 ? ["工作"] : undefined,
  dueAt: new Date(Date.UTC(2026, 2, 1 + (i % 28), 2)).toISOString(),
}));
const events: ScheduleEvent[] = Array.from({ length: N }, (_, i) => ({
  id: "e" + i,
  title: "日程 " + word(i + 1) + " " + i,
  startAt: new Date(Date.UTC(2026, 2, 1 + (i % 28), i % 24)).toISOString(),
  remindBeforeMin: 15,
  repeat: "none",
  activity: [],
  location: i % 2 ? "会议室 " + (i % 9) : undefined,
  note: i % 4 ? "议程:" + word(i + 5) : undefined,
}));
const sessions: SearchSession[] = Array.from({ length: 50 }, (_, s) => ({
  id: "s" + s,
  title: "对话 " + word(s),
  messages: Array.from({ length: 100 }, (_, m) => ({
    id: "m" + s + "-" + m,
    role: m % 2 ? "assistant" : "user",
    text: "我们聊到" + word(s * 100 + m) + ",下一步是整理" + word(m + 2) + "的清单。",
  })),
}));
const src: SearchSources = { todos, events, sessions, goals: [], habits: [], facts: [], attachments: [] };
const QUERY = "周报 预算";

let sink = 0;
const indexed = () => {
  const entries = buildSearchIndex(src);
  sink += rankSearch(entries, searchTerms(QUERY), "all").length;
};
const entries = buildSearchIndex(src);
const queryOnly = () => {
  sink += rankSearch(entries, searchTerms(QUERY), "all").length;
};
// The plain scan: every text lower-cased and searched for every word.
const baseline = () => {
  const terms = QUERY.toLowerCase().split(" ");
  const texts: string[] = [];
  for (const t of todos) texts.push((t.title + " " + (t.note ?? "")).toLowerCase());
  for (const e of events) texts.push((e.title + " " + (e.note ?? "") + " " + (e.location ?? "")).toLowerCase());
  for (const s of sessions) for (const m of s.messages) texts.push((s.title + " " + m.text).toLowerCase());
  for (const x of texts) if (terms.every((t) => x.includes(t))) sink++;
};

function perRun(fn: () => void, rounds = 5): number {
  fn();
  const times: number[] = [];
  for (let r = 0; r < rounds; r++) {
    const t0 = performance.now();
    fn();
    times.push(performance.now() - t0);
  }
  return times.sort((a, b) => a - b)[Math.floor(rounds / 2)]!;
}

describe("search over " + N + " to-dos, " + N + " events and 5000 messages", () => {
  bench("baseline: plain substring scan", baseline, { iterations: 10 });
  bench("build the index and answer", indexed, { iterations: 10 });
  bench("answer from a built index", queryOnly, { iterations: 10 });
});

afterAll(() => {
  const b = perRun(baseline);
  const line = (name: string, ms: number) => `${name}: ${ms.toFixed(1)} ms, baseline ${b.toFixed(1)} ms, ratio ${(ms / b).toFixed(2)}x`;
  console.log([line("search index + query", perRun(indexed)), line("search query on a built index", perRun(queryOnly)), `(sink ${sink % 10})`].join("\n"));
});
