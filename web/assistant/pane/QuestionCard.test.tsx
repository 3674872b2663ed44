import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AskCard, ChatMessage, ChatSession } from "../chat/types";
import { currentQuestion, QuestionCard } from "./QuestionCard";

afterEach(cleanup);

const OPTIONS = [{ label: "延到明天", description: "截止改成明天" }, { label: "设个提醒" }, { label: "直接完成" }];
const card = (ask: Partial<AskCard>): ChatMessage => ({
  id: "q1",
  role: "assistant",
  text: "",
  ask: { id: "a1", question: "这条待办过期了,怎么办?", options: OPTIONS, multi: false, state: "pending", ...ask },
});

function show(ask: Partial<AskCard>) {
  const onAnswer = vi.fn();
  const onResay = vi.fn();
  render(<QuestionCard message={card(ask)} onAnswer={onAnswer} onResay={onResay} />);
  return { onAnswer, onResay };
}

describe("the question card", () => {
  it("single choice answers on click", () => {
    const { onAnswer } = show({});
    screen.getByText("截止改成明天");
    fireEvent.click(screen.getByText("设个提醒"));
    expect(onAnswer).toHaveBeenCalledWith(["设个提醒"]);
  });

  it("multiple choice toggles, then confirms with its count", () => {
    const { onAnswer } = show({ multi: true });
    const confirm = screen.getByText("确定") as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    fireEvent.click(screen.getByText("延到明天"));
    fireEvent.click(screen.getByText("直接完成"));
    fireEvent.click(screen.getByText("延到明天"));
    fireEvent.click(screen.getByText("设个提醒"));
    expect(onAnswer).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("确定(2)"));
    expect(onAnswer).toHaveBeenCalledWith(["直接完成", "设个提醒"]);
  });

  it("都不选 answers with nothing", () => {
    const { onAnswer } = show({});
    fireEvent.click(screen.getByText("都不选"));
    expect(onAnswer).toHaveBeenCalledWith([]);
  });

  it.each([
    ["answered: the picks greyed", { state: "answered", picked: ["直接完成"] }, "直接完成", null],
    ["skipped", { state: "skipped" }, "你没有选", null],
    ["interrupted", { state: "interrupted" }, "这轮中断了,这条没有执行", "重新说一次"],
  ] as const)("%s", (_, ask, text, button) => {
    const { onResay, onAnswer } = show(ask as Partial<AskCard>);
    screen.getByText(text);
    expect(screen.queryByText("都不选")).toBeNull();
    if (ask.state === "answered") {
      const pick = screen.getByText("直接完成").closest("button")!;
      expect(pick.disabled && pick.className.includes("on")).toBe(true);
      fireEvent.click(pick);
      expect(onAnswer).not.toHaveBeenCalled();
    }
    if (button) {
      fireEvent.click(screen.getByText(button));
      expect(onResay).toHaveBeenCalled();
    }
  });

  it("only the last round's question is current", () => {
    const s = (messages: ChatMessage[]): ChatSession => ({ id: "s", title: "", messages });
    const user = (id: string): ChatMessage => ({ id, role: "user", text: "问" + id });
    expect(currentQuestion(s([user("u1"), card({})]))).toMatchObject({ m: { id: "q1" }, user: { id: "u1" } });
    expect(currentQuestion(s([user("u1"), card({}), user("u2")]))).toBeNull();
  });
});
