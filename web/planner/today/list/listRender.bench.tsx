// React render of the to-do list with 2,000 visible rows, beside a render of 2,000 plain rows
// with the same titles in the same run.
// Run: npx vitest bench --run web/planner/today
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { afterAll, bench, describe } from "vitest";
import { useApp } from "../../../data/prefs";
import { perRun } from "../../benchTiming";
import type { Todo } from "../../records";
import { useSchedule } from "../../scheduleStore";
import { TodoListWorkspace } from "./TodoListWorkspace";

const N = 2000;
const todos: Todo[] = Array.from({ length: N }, (_, i) => ({
  id: "i" + i,
  title: "待办事项 " + i,
  priority: (["high", "mid", "low"] as const)[i % 3],
  done: false,
  ...(i % 2 ? { dueAt: new Date(Date.UTC(2025, 2, 1 + (i % 20), 1 + (i % 9))).toISOString() } : {}),
  ...(i % 7 === 0 ? { tags: ["工作"] } : {}),
  ...(i % 5 === 0 ? { note: "**备注** 第 " + i + " 条" } : {}),
  manualRank: i,
}));
useSchedule.setState({ todos, trash: [], events: [], hydrated: true });
useApp.setState({ prefsHydrated: true, listTags: ["工作"] });

function Plain() {
  return (
    <div>
      {todos.map((t) => (
        <div key={t.id} className="row">
          <button type="button">完成</button>
          <div className="tt">{t.title}</div>
          <span className="tm">{t.dueAt ?? "没定日期"}</span>
        </div>
      ))}
    </div>
  );
}

function mountOnce(node: React.ReactNode): void {
  const host = document.createElement("div");
  document.body.appendChild(host);
  const root: Root = createRoot(host);
  flushSync(() => root.render(node));
  const rows = host.querySelectorAll(".row").length;
  if (rows < N) throw new Error("rendered " + rows + " rows");
  root.unmount();
  host.remove();
}

const list = () => mountOnce(<TodoListWorkspace onOpen={() => {}} />);
const plain = () => mountOnce(<Plain />);

describe("to-do list render, " + N + " visible rows", () => {
  bench("baseline: " + N + " plain rows", plain, { iterations: 5 });
  bench("TodoListWorkspace", list, { iterations: 5 });
});

afterAll(() => {
  const b = perRun(plain);
  const l = perRun(list);
  console.log(
    `to-do list render of ${N} rows: ${l.toFixed(0)} ms, plain rows ${b.toFixed(0)} ms, ratio ${(l / b).toFixed(1)}x (aim: under 8x)`,
  );
});
