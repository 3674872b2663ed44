import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Composer, type ComposerProps } from "./Composer";

afterEach(cleanup);

function Host(props: Partial<ComposerProps> & { initial?: string }) {
  const [draft, setDraft] = useState(props.initial ?? "");
  return (
    <Composer
      draft={draft}
      setDraft={setDraft}
      onSend={() => {}}
      onStop={() => {}}
      busy={false}
      loginFirst={false}
      quote={null}
      onUnquote={() => {}}
      thinking={false}
      onThinking={() => {}}
      history={[]}
      {...props}
    />
  );
}

const input = () => screen.getByLabelText("对话输入") as HTMLTextAreaElement;

describe("the composer", () => {
  it.each([
    ["Enter sends", { key: "Enter" }, 1],
    ["Shift+Enter does not", { key: "Enter", shiftKey: true }, 0],
    ["Enter while an input method composes does not", { key: "Enter", isComposing: true }, 0],
    ["Enter with key code 229 does not", { key: "Enter", keyCode: 229 }, 0],
  ])("%s", (_, key, sends) => {
    const onSend = vi.fn();
    render(<Host initial="明天三点开会" onSend={onSend} />);
    fireEvent.keyDown(input(), key);
    expect(onSend).toHaveBeenCalledTimes(sends);
  });

  it("a history suggestion takes Enter before sending once one is chosen", () => {
    const onSend = vi.fn();
    render(<Host initial="开会" onSend={onSend} history={[[{ role: "user", text: "开会前提醒我" }]]} />);
    fireEvent.keyDown(input(), { key: "ArrowDown" });
    fireEvent.keyDown(input(), { key: "Enter" });
    expect(onSend).not.toHaveBeenCalled();
    expect(input().value).toBe("开会前提醒我");
    fireEvent.keyDown(input(), { key: "Enter" });
    expect(onSend).toHaveBeenCalledTimes(1);
  });

  it("the counter shows above 3,600 characters and send is off above 4,000", () => {
    const { unmount } = render(<Host initial={"字".repeat(3600)} />);
    expect(screen.queryByTestId("chat-counter")).toBeNull();
    unmount();
    render(<Host initial={"字".repeat(4001)} />);
    expect(screen.getByTestId("chat-counter").textContent).toBe("4,001 / 4,000");
    expect(screen.getByTestId("chat-counter").className).toContain("danger");
    expect((screen.getByLabelText("发送") as HTMLButtonElement).disabled).toBe(true);
  });

  it("login-first: the button reads 登录后发送 and keeps the text", () => {
    const onSend = vi.fn();
    render(<Host initial="先留着" loginFirst onSend={onSend} />);
    const button = screen.getByText("登录后发送");
    expect(button.getAttribute("title")).toBe("你打的字会留着");
    fireEvent.click(button);
    expect(onSend).toHaveBeenCalledTimes(1);
    expect(input().value).toBe("先留着");
  });

  it("the quote bar shows the quote and drops it", () => {
    const onUnquote = vi.fn();
    render(<Host quote="上一条回复" onUnquote={onUnquote} />);
    expect(screen.getByTestId("chat-quote").textContent).toContain("上一条回复");
    fireEvent.click(screen.getByText("不引用了"));
    expect(onUnquote).toHaveBeenCalled();
  });
});
