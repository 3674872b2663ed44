// Costs of the quick-add parser and of a month of occurrences, each beside a plain loop.
// Run: npx vitest bench --run web/planner
import { afterAll, bench, describe } from "vitest";
import { perRun } from "./benchTiming";
import { parseQuickAdd } from "./quickAdd";
import { occurrencesInRange, occurrencesOn } from "./recurrence";
import type { RepeatKind, ScheduleEvent } from "./records";

const DAYS = ["", "明天", "后天", "周五", "下周三", "3月8日", "15号", "月底", "周末", "tomorrow", "next monday", "20分钟后", "3天后"];
const TIMES = ["", "下午3点", "9:30", "晚上8点", "中午1点", "上午10点到11点", "3-5pm", "at 9", "前"];
const WHATS = ["开会", "交报告", "买牛奶", "跑步", "给妈妈打电话", "review PR", "买了 3.5 斤苹果", "3号楼取快递", "记得报销", "每周三 例会"];

const corpus: string[] = [];
for (const d of DAYS) for (const t of TIMES) for (const w of WHATS) corpus.push((d + t + w).trim());
// 1,170 lines from the grid, repeated with request words in front: 3,510 lines.
for (const line of corpus.slice(0, corpus.length)) corpus.push("提醒我" + line, "remind me to " + line);

const START = new Date(2025, 0, 1).getTime();
const REPEATS: RepeatKind[] = ["daily", "weekdays", "weekly", "monthly", "custom"];
const events: ScheduleEvent[] = Array.from({ length: 10_000 }, (_, i) => {
  const start = START + ((i * 7_919) % 500) * 86_400_000 + (i % 48) * 1_800_000;
  const repeat: RepeatKind = i % 3 === 0 ? REPEATS[i % REPEATS.length] : "none";
  return {
    id: "i" + i,
    title: "e" + i,
    startAt: new Date(start).toISOString(),
    endAt: new Date(start + 3_600_000).toISOString(),
    remindBeforeMin: 15,
    repeat,
    ...(repeat === "custom" ? { repeatCustom: { every: 2, weekdays: [1, 3], until: { kind: "count" as const, count: 40 } } } : {}),
    activity: [],
    ...(i % 11 === 0 ? { skippedOn: ["2026-03-10"] } : {}),
  };
});
const MONTH = Array.from({ length: 31 }, (_, d) => `2026-03-${String(d + 1).padStart(2, "0")}`);

let sink = 0;
const parseAll = () => {
  for (const line of corpus) sink += parseQuickAdd(line).draft.title.length;
};
const baselineLines = () => {
  for (const line of corpus) sink += line.trim().length;
};
const monthOfDays = () => {
  for (const day of MONTH) sink += occurrencesOn(events, day).length;
};
const monthRange = () => {
  for (const list of occurrencesInRange(events, MONTH[0], MONTH[MONTH.length - 1]).values()) sink += list.length;
};
const baselineMonth = () => {
  for (const day of MONTH) for (const e of events) if (e.startAt.slice(0, 10) === day) sink++;
};

describe("parseQuickAdd over " + corpus.length + " lines", () => {
  bench("baseline: trim each line", baselineLines);
  bench("parseQuickAdd", parseAll, { iterations: 10 });
});

describe("occurrencesOn, every day of a month, " + events.length + " events", () => {
  bench("baseline: compare day keys", baselineMonth);
  bench("occurrencesOn", monthOfDays, { iterations: 10 });
  bench("occurrencesInRange", monthRange, { iterations: 10 });
});

afterAll(() => {
  const p = perRun(parseAll);
  const pb = perRun(baselineLines);
  const m = perRun(monthOfDays);
  const mb = perRun(baselineMonth, 11);
  const r = perRun(monthRange, 11);
  const us = (ms: number, n: number) => ((ms * 1000) / n).toFixed(2) + " µs";
  console.log(
    [
      `parseQuickAdd: ${us(p, corpus.length)} per line, baseline ${us(pb, corpus.length)}, ratio ${(p / pb).toFixed(1)}x`,
      `occurrencesOn: ${(m / MONTH.length).toFixed(3)} ms per day (${m.toFixed(1)} ms per month of ${events.length} events), ` +
        `baseline ${(mb / MONTH.length).toFixed(3)} ms per day, ratio ${(m / mb).toFixed(1)}x`,
      `occurrencesInRange: ${r.toFixed(2)} ms per month, occurrencesOn day by day ${m.toFixed(1)} ms (${(m / r).toFixed(1)}x slower), ` +
        `baseline ${mb.toFixed(1)} ms, ratio ${(r / mb).toFixed(2)}x`,
      `(sink ${sink % 10})`,
    ].join("\n"),
  );
});
