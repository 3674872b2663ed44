import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { ProcessLog, thinkingFold } from "./ProcessLog";
import type { ProcessItem } from "./process";

afterEach(cleanup);

const lines = (n: number) => Array.from({ length: n }, (_, i) => "第" + (i + 1) + "行").join("\n");

describe("thinking fold", () => {
  it.each([
    { name: "four lines stay whole", text: lines(4), streaming: false, folds: false, shown: lines(4) },
    { name: "a fifth line folds to the first four", text: lines(5), streaming: false, folds: true, shown: lines(4) + "…" },
    { name: "280 characters stay whole", text: "想".repeat(280), streaming: false, folds: false, shown: "想".repeat(280) },
    { name: "281 characters fold to 280", text: "想".repeat(281), streaming: false, folds: true, shown: "想".repeat(280) + "…" },
    { name: "while streaming the last four lines show", text: lines(6), streaming: true, folds: true, shown: "…第3行\n第4行\n第5行\n第6行" },
  ])("$name", ({ text, streaming, folds, shown }) => {
    expect(thinkingFold(text, streaming)).toEqual({ folds, shown });
  });
});

describe("process block", () => {
  const item = (over: Partial<ProcessItem>): ProcessItem => ({
    kind: "process", id: "proc:1", active: false, steps: [], live: null, summary: "查了 1 次日程与待办 · 没有改动", anchor: "a1", ...over,
  });

  it("opens to its steps: a folded thinking text with 展开全文, the no-summary line, a query row", () => {
    render(
      <ProcessLog
        item={item({
          steps: [
            { kind: "think", id: "t1", text: lines(6), durationMs: 3000 },
            { kind: "think", id: "t2", text: "", durationMs: 2000 },
            { kind: "tool", id: "q1", messageId: "m1", tool: { status: "done", name: "item", turnId: "x", args: { action: "query" }, display: { kind: "todo", action: "query", title: "今天的安排", items: [{}, {}] } } },
          ],
        })}
      />,
    );
    const sum = screen.getByRole("button", { name: /处理记录 · 1 次调用/ });
    expect(sum.getAttribute("title")).toBe("查了 1 次日程与待办 · 没有改动");
    fireEvent.click(sum);
    expect(screen.getByText("已思考 2 秒 · 无可展示的摘要")).toBeTruthy();
    fireEvent.click(screen.getByText("思考摘要 · 3 秒"));
    expect(screen.queryByText(/第6行/)).toBeNull();
    fireEvent.click(screen.getByText("展开全文"));
    expect(screen.getByText(/第6行/)).toBeTruthy();
    expect(screen.getByText("今天的安排")).toBeTruthy();
    expect(screen.getByText("2 条")).toBeTruthy();
  });

  it("an empty live block shows only 正在处理", () => {
    render(<ProcessLog item={item({ active: true, live: "正在想" })} />);
    expect(screen.getByTestId("turn-process").textContent).toBe("正在处理");
  });
});
