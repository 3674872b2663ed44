import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { HistoryPopup, historySuggestions } from "./HistorySuggestions";
import { QuickAddHighlight } from "./QuickAddHighlight";

const CANDIDATES = ["明天开会", "开会前提醒我", "开会纪要发给我"];

function Composer() {
  const [draft, setDraft] = useState("");
  const input = useRef<HTMLInputElement>(null);
  const s = historySuggestions(draft, CANDIDATES, (text) => {
    setDraft(text);
    input.current?.focus();
  });
  return (
    <div>
      <HistoryPopup state={s} />
      <input
        ref={input}
        aria-label="说点什么"
        value={draft}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={s.dismiss}
        onKeyDown={(e) => {
          if (s.onKeyDown({ key: e.key, preventDefault: () => e.preventDefault(), submit: e.key === "Enter" })) return;
        }}
      />
      <QuickAddHighlight value={draft} entry="chat" inputRef={input} />
    </div>
  );
}

afterEach(cleanup);
const options = () => screen.queryAllByRole("option").map((o) => [o.textContent, o.getAttribute("aria-selected")]);
const type = (text: string) => fireEvent.change(screen.getByRole("textbox"), { target: { value: text } });
const key = (k: string) => fireEvent.keyDown(screen.getByRole("textbox"), { key: k });

describe("history suggestions in a composer", () => {
  it("shows from two characters, moves with wrapping arrows, fills with Tab", () => {
    render(<Composer />);
    type("开");
    expect(options()).toEqual([]);
    type("开会");
    expect(options().map((o) => o[0])).toEqual(["开会前提醒我", "开会纪要发给我", "明天开会"]);
    expect(screen.getByText("说过的话 · ↑↓ 选择,Tab 填入,Esc 关闭")).toBeTruthy();
    key("ArrowUp");
    expect(options()[2][1]).toBe("true");
    key("ArrowDown");
    expect(options()[0][1]).toBe("true");
    key("Tab");
    expect((screen.getByRole("textbox") as HTMLInputElement).value).toBe("开会前提醒我");
    expect(options()).toEqual([]);
  });

  it("Escape dismisses until the next edit; Enter fills only an active row; a row click fills it", () => {
    render(<Composer />);
    type("开会");
    key("Escape");
    expect(options()).toEqual([]);
    type("开会纪");
    expect(options().map((o) => o[0])).toEqual(["开会纪要发给我"]);
    key("Enter");
    expect((screen.getByRole("textbox") as HTMLInputElement).value).toBe("开会纪");
    fireEvent.click(screen.getByRole("option"));
    expect((screen.getByRole("textbox") as HTMLInputElement).value).toBe("开会纪要发给我");
  });

  it("the mirror marks recognised words as text, never markup", () => {
    render(<Composer />);
    type("每天8点<b>喝水</b>");
    const layer = screen.getByTestId("quick-add-highlight");
    expect([...layer.querySelectorAll("mark")].map((m) => [m.dataset.kind, m.textContent])).toEqual([
      ["repeat", "每天"],
      ["clock", "8点"],
    ]);
    expect(layer.querySelector("b")).toBeNull();
    expect(layer.textContent).toBe("每天8点<b>喝水</b>");
  });
});
