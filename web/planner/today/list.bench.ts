// Cost of building the to-do list's buckets and visible order, beside a plain sort of the same array.
// Run: npx vitest bench --run web/planner/today
import { afterAll, bench, describe } from "vitest";
import { perRun } from "../benchTiming";
import type { Todo } from "../records";
import { byOrder } from "../todos";
import { buildList, parseCollapsed, visibleOrder } from "./buckets";

const START = Date.UTC(2025, 0, 1);
const todos: Todo[] = Array.from({ length: 10_000 }, (_, i) => {
  const t: Todo = {
    id: "i" + i,
    title: "待办 " + i,
    priority: (["high", "mid", "low"] as const)[i % 3],
    done: i % 7 === 0,
  };
  if (i % 2 === 0) t.dueAt = new Date(START + ((i * 7_919) % 900) * 3_600_000).toISOString();
  if (i % 5 === 0) t.manualRank = (i * 31) % 1000;
  if (i % 9 === 3) t.stage = "doing";
  if (i % 11 === 4) t.stage = "waiting";
  if (i % 6 === 1 && i > 10) t.parentId = "i" + (i - (i % 12) - 12 >= 0 ? i - (i % 12) : 0);
  if (i % 13 === 0) t.tags = ["工作"];
  return t;
});
const collapsed = parseCollapsed(null);
let sink = 0;

const plainSort = () => {
  sink += [...todos].sort(byOrder).length;
};
const bucketsAndOrder = () => {
  const list = buildList({ todos, trash: [], filter: "all", tag: null, sort: "hand" });
  sink += visibleOrder(list, collapsed).length;
};
const byTimeOrder = () => {
  const list = buildList({ todos, trash: [], filter: "all", tag: null, sort: "time" });
  sink += visibleOrder(list, collapsed).length;
};

describe("to-do list over " + todos.length + " to-dos", () => {
  bench("baseline: plain sort by order", plainSort);
  bench("buckets + visible order (hand)", bucketsAndOrder, { iterations: 10 });
  bench("buckets + visible order (time)", byTimeOrder, { iterations: 10 });
});

afterAll(() => {
  const base = perRun(plainSort, 7);
  const hand = perRun(bucketsAndOrder, 7);
  const time = perRun(byTimeOrder, 7);
  console.log(
    [
      `to-do buckets + visible order (hand): ${hand.toFixed(2)} ms, plain sort ${base.toFixed(2)} ms, ratio ${(hand / base).toFixed(2)}x (aim: under 3x)`,
      `to-do buckets + visible order (time): ${time.toFixed(2)} ms, ratio ${(time / base).toFixed(2)}x (aim: under 3x)`,
      `(sink ${sink % 10})`,
    ].join("\n"),
  );
});
