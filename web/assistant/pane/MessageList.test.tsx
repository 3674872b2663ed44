import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChatMessage, ChatSession } from "../chat/types";
import { MessageList, type MessageListProps } from "./MessageList";

afterEach(cleanup);
beforeEach(() => {
  Element.prototype.scrollIntoView = vi.fn();
});

const lines = (n: number) => Array.from({ length: n }, (_, i) => "行" + (i + 1)).join("\n");

function session(messages: Partial<ChatMessage>[]): ChatSession {
  return {
    id: "s1",
    title: "t",
    startedAt: Date.now(),
    messages: messages.map((m, i) => ({ id: "m" + i, role: "assistant", text: "", ...m })),
  };
}

function list(s: ChatSession, extra: Partial<MessageListProps> = {}) {
  const props: MessageListProps = {
    session: s,
    busy: false,
    regenerableId: null,
    draftEmpty: true,
    onStarter: vi.fn(),
    onQuote: vi.fn(),
    onRetry: vi.fn(),
    onRegenerate: vi.fn(),
    onStop: vi.fn(),
    focus: null,
    onFocused: vi.fn(),
    ...extra,
  };
  return { ...render(<MessageList {...props} />), props };
}

describe("the message list", () => {
  it.each([
    [14, null, 14],
    [15, "共 15 行", 8],
  ])("a reply of %i lines: button %s, %i lines shown", (n, button, shown) => {
    const { container } = list(session([{ role: "user", text: "q" }, { text: lines(n) }]));
    const reply = container.querySelector(".ma")!;
    expect(reply.querySelectorAll(".chat-line")).toHaveLength(shown);
    const fold = reply.querySelector(".chat-fold-btn");
    expect(fold?.textContent ?? null).toBe(button);
    if (!fold) return;
    fireEvent.click(fold);
    expect(reply.querySelectorAll(".chat-line")).toHaveLength(n);
    expect(reply.querySelector(".chat-fold-btn")!.textContent).toBe("收起");
  });

  it("an empty session shows the starters, which fill the draft", () => {
    const { props } = list(session([]));
    screen.getByText("把要做的事，说给我。");
    fireEvent.click(screen.getByText("记一件待办"));
    expect(props.onStarter).toHaveBeenCalledWith("帮我记一件待办：");
  });

  it("private messages carry the lock", () => {
    list(session([{ role: "user", text: "只在本机", private: true }]));
    expect(screen.getByRole("img", { name: "这条只在本机,不会被送出去" })).toBeTruthy();
  });

  it("a focused message is scrolled to the centre and ringed for a while", () => {
    vi.useFakeTimers();
    try {
      const s = session([{ role: "user", text: "a" }, { text: "b" }, { role: "user", text: "c" }]);
      const { container, props } = list(s, { focus: { id: "m1", seq: 1 } });
      const row = container.querySelector('[data-mid="m1"]')!;
      expect(row.classList.contains("is-ringed")).toBe(true);
      expect(row.scrollIntoView).toHaveBeenCalledWith({ block: "center", behavior: "smooth" });
      expect(props.onFocused).toHaveBeenCalledTimes(1);
      act(() => void vi.advanceTimersByTime(1600));
      expect(row.classList.contains("is-ringed")).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  it("a failed reply offers 重试 only when it is the last regenerable one, and its detail", () => {
    const s = session([{ role: "user", text: "q" }, { text: "没成", failure: { detail: "HTTP 502", retry: true } }]);
    const { props, unmount } = list(s, { regenerableId: "m1" });
    fireEvent.click(screen.getByText("重试"));
    expect(props.onRetry).toHaveBeenCalled();
    fireEvent.click(screen.getByText("详情"));
    expect(screen.getByText("HTTP 502").tagName).toBe("PRE");
    unmount();
    list(s, { regenerableId: null });
    expect(screen.queryByText("重试")).toBeNull();
  });

  it("tool messages of one turn make one row for their cards", () => {
    const tool = (turnId: string) => ({ private: true, tool: { status: "done" as const, name: "item", turnId } });
    const s = session([{ role: "user", text: "q" }, tool("t1"), tool("t1"), tool("t2"), { text: "好了" }]);
    const Cards = ({ message }: { message: ChatMessage }) => <i data-card={message.id} />;
    const { container } = list(s, { cards: Cards });
    const rows = [...container.querySelectorAll(".chat-row-a")];
    expect(rows.map((r) => r.getAttribute("data-mid"))).toEqual(["m1", "m3", "m4"]);
    expect(rows.map((r) => !!r.querySelector(".assistant-mark"))).toEqual([true, false, false]);
    expect(container.querySelector(".chat-lock")).toBeNull();
  });
});
