process.env.TZ = "Asia/Shanghai";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Draft } from "../draft";
import { DraftConfirmCard } from "./DraftConfirmCard";

afterEach(cleanup);

function card(draft: Draft, state: "pending" | "accepted" | "dismissed" | "interrupted" = "pending") {
  const onConfirm = vi.fn();
  const onCancel = vi.fn();
  const onResay = vi.fn();
  render(<DraftConfirmCard draft={draft} state={state} onConfirm={onConfirm} onCancel={onCancel} onResay={onResay} />);
  return { onConfirm, onCancel, onResay };
}

const event: Draft = { kind: "event", title: "复诊", startAt: "2026-03-06T01:00:00.000Z", ambiguous: ["startAt"] };

describe("confirmation card", () => {
  it("opens the form at once for ambiguous fields; Enter in a field confirms the edited draft", () => {
    const { onConfirm } = card(event);
    expect(screen.getByText("请确认高亮字段")).toBeTruthy();
    const title = screen.getByDisplayValue("复诊");
    fireEvent.change(title, { target: { value: "牙医复诊" } });
    fireEvent.keyDown(title, { key: "Enter" });
    expect(onConfirm).toHaveBeenCalledWith({ kind: "event", title: "牙医复诊", startAt: "2026-03-06T01:00:00.000Z", remindBeforeMin: 15, repeat: "none" });
  });

  it("Escape cancels; Enter while composing does nothing; arrows move between fields and wrap", () => {
    const { onConfirm, onCancel } = card(event);
    const title = screen.getByDisplayValue("复诊");
    fireEvent.keyDown(title, { key: "Enter", isComposing: true });
    expect(onConfirm).not.toHaveBeenCalled();
    title.focus();
    fireEvent.keyDown(title, { key: "ArrowUp" });
    expect(document.activeElement?.textContent).toBe("加上");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement).toBe(title);
    fireEvent.keyDown(title, { key: "Escape" });
    expect(onCancel).toHaveBeenCalled();
  });

  it("shows a plain summary with 修改 and refuses a final draft the schema rejects", () => {
    const { onConfirm } = card({ kind: "todo", title: "交房租", dueAt: "2026-03-06T13:00:00.000Z" });
    expect(screen.getByText("3月6日(周五)21:00 前")).toBeTruthy();
    fireEvent.click(screen.getByText("修改"));
    fireEvent.change(screen.getByDisplayValue("交房租"), { target: { value: "长".repeat(201) } });
    fireEvent.click(screen.getByRole("button", { name: "加上" }));
    expect(onConfirm).not.toHaveBeenCalled();
    expect(screen.getByRole("alert")).toBeTruthy();
  });

  it.each([
    ["accepted", "已采纳"],
    ["dismissed", "已忽略"],
    ["interrupted", "没有执行 · 这轮中断了"],
  ] as const)("a %s card is one line reading %s", (state, badge) => {
    const { onResay } = card({ kind: "todo", title: "交房租" }, state);
    expect(screen.getByText(badge)).toBeTruthy();
    expect(screen.getByText("未安排")).toBeTruthy();
    if (state === "interrupted") {
      fireEvent.click(screen.getByText("重新说一次"));
      expect(onResay).toHaveBeenCalled();
    }
  });

  it("a forget draft names the fact and asks with 忘掉 and 留着, never 记住", () => {
    const draft: Draft = { kind: "memory", title: "不吃香菜", forget: true };
    const { onConfirm, onCancel } = card(draft);
    expect(screen.getByText("栖禾想忘掉:「不吃香菜」")).toBeTruthy();
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["忘掉", "留着"]);
    fireEvent.click(screen.getByText("忘掉"));
    expect(onConfirm).toHaveBeenCalledWith(draft);
    fireEvent.click(screen.getByText("留着"));
    expect(onCancel).toHaveBeenCalled();
  });

  it("a memory draft is one line whose 记住 accepts it unchanged", () => {
    const draft: Draft = { kind: "memory", title: "喜欢靠窗的位置" };
    const { onConfirm } = card(draft);
    expect(screen.getByText("栖禾想记住:「喜欢靠窗的位置」")).toBeTruthy();
    fireEvent.click(screen.getByText("记住"));
    expect(onConfirm).toHaveBeenCalledWith(draft);
  });
});
