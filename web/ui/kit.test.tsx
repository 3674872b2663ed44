import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Avatar, avatarText, Card, ProgressBar, Toggle } from "./controls";
import { Dropdown } from "./Dropdown";
import { BrandMark, brandStrokes } from "./marks";
import { Toaster } from "./Toaster";
import { useToasts } from "./toasts";

afterEach(cleanup);

describe("UI kit", () => {
  it.each([
    [28, [15, 12]],
    [32, [15, 12]],
    [33, [12.5, 9.6]],
  ])("BrandMark at %i px draws strokes %j", (size, strokes) => {
    expect(brandStrokes(size)).toEqual(strokes);
    const { container } = render(<BrandMark size={size} />);
    const widths = [...container.querySelectorAll("path")].map((p) => Number(p.getAttribute("stroke-width")));
    expect(widths).toEqual(strokes);
    expect(container.querySelector("svg")!.getAttribute("viewBox")).toBe("120 120 784 784");
  });

  it("BrandMark with a tile draws the product tile in white strokes", () => {
    const { container } = render(<BrandMark tile size={64} />);
    expect(container.querySelector("svg")!.getAttribute("viewBox")).toBe("0 0 1024 1024");
    expect(container.querySelector("rect")!.getAttribute("fill")).toBe("#4E6FE3");
    expect([...container.querySelectorAll("path")].map((p) => p.getAttribute("stroke"))).toEqual(["#fff", "#fff"]);
  });

  it("Toggle reports clicks but never flips itself", () => {
    const onChange = vi.fn();
    render(<Toggle on={false} onChange={onChange} />);
    const btn = screen.getByRole("button");
    fireEvent.click(btn);
    fireEvent.click(btn);
    expect(onChange).toHaveBeenCalledTimes(2);
    expect(btn.getAttribute("aria-pressed")).toBe("false");
    expect(btn.className).not.toMatch(/\bon\b/);
  });

  it("a disabled Toggle does not report", () => {
    const onChange = vi.fn();
    render(<Toggle on onChange={onChange} disabled />);
    fireEvent.click(screen.getByRole("button"));
    expect(onChange).not.toHaveBeenCalled();
  });

  it("Enter on a control inside a clickable Card triggers only the control", () => {
    const onCard = vi.fn();
    const onInner = vi.fn();
    const onKeyDown = vi.fn();
    render(
      <Card onClick={onCard} onKeyDown={onKeyDown} data-testid="card">
        <button onKeyDown={(e) => e.key === "Enter" && onInner()}>内</button>
      </Card>,
    );
    const card = screen.getByTestId("card");
    expect(card.getAttribute("role")).toBe("button");
    expect(card.tabIndex).toBe(0);
    fireEvent.keyDown(screen.getByText("内"), { key: "Enter" });
    expect(onInner).toHaveBeenCalledTimes(1);
    expect(onCard).not.toHaveBeenCalled();
    fireEvent.keyDown(card, { key: "Enter" });
    expect(onCard).toHaveBeenCalledTimes(1);
    expect(onKeyDown).toHaveBeenCalledTimes(2);
  });

  it("a Card without onClick is not a button", () => {
    render(<Card data-testid="c">x</Card>);
    expect(screen.getByTestId("c").getAttribute("role")).toBeNull();
  });

  it.each([
    [-1, null],
    [0, "0%"],
    [42.5, "42.5%"],
    [150, "100%"],
  ])("ProgressBar %s", (percent, width) => {
    const { container } = render(<ProgressBar percent={percent} />);
    const fill = container.querySelector(".progress-fill") as HTMLElement;
    if (width === null) expect(fill.className).toContain("pulse");
    else expect(fill.style.width).toBe(width);
  });

  it.each([
    [undefined, "你"],
    ["", "你"],
    ["禾", "禾"],
    ["栖禾小助手", "栖禾"],
    ["👩‍👩‍👧Bo", "👩‍👩‍👧B"],
  ])("Avatar of %j shows %j", (name, text) => {
    expect(avatarText(name)).toBe(text);
    render(<Avatar name={name} />);
    expect(screen.getByRole("button").textContent).toBe(text);
  });
});

describe("Dropdown", () => {
  const options = [
    { v: "day", label: "按天" },
    { v: "week", label: "按周" },
  ];

  it("shows the value as text when no option matches", () => {
    render(<Dropdown value="month" options={options} onPick={() => {}} />);
    expect(screen.getByRole("button").textContent).toBe("month");
  });

  it("picks and closes", () => {
    const onPick = vi.fn();
    render(<Dropdown value="day" options={options} onPick={onPick} />);
    fireEvent.click(screen.getByText("按天"));
    fireEvent.click(screen.getByText("按周"));
    expect(onPick).toHaveBeenCalledWith("week");
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("closes on an outside press", () => {
    render(<Dropdown value="day" options={options} onPick={() => {}} />);
    fireEvent.click(screen.getByText("按天"));
    expect(screen.getByRole("listbox")).toBeTruthy();
    fireEvent.mouseDown(screen.getByRole("listbox"));
    expect(screen.getByRole("listbox")).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("Escape inside a dialog closes only the dropdown", () => {
    const closeDialog = vi.fn();
    const onWindowKey = (e: KeyboardEvent) => e.key === "Escape" && closeDialog();
    window.addEventListener("keydown", onWindowKey);
    render(
      <div role="dialog" onKeyDown={(e) => e.key === "Escape" && closeDialog()}>
        <Dropdown value="day" options={options} onPick={() => {}} />
      </div>,
    );
    fireEvent.click(screen.getByText("按天"));
    fireEvent.keyDown(screen.getByText("按周"), { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(closeDialog).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByRole("button"), { key: "Escape" });
    expect(closeDialog).toHaveBeenCalledTimes(2);
    window.removeEventListener("keydown", onWindowKey);
  });
});

describe("Toaster", () => {
  it("renders toasts, runs an action then dismisses, and hints Ctrl+Z for undo actions", () => {
    const onAction = vi.fn(() => true);
    render(<Toaster />);
    act(() => {
      useToasts.getState().push({ text: "已完成「买菜」", actionLabel: "撤销", onAction, undo: true, badge: "09:00" });
    });
    const toaster = screen.getByTestId("toaster");
    expect(toaster.getAttribute("role")).toBe("status");
    expect(toaster.textContent).toContain("已完成「买菜」");
    expect(toaster.textContent).toContain("(或按 Ctrl+Z)");
    expect(toaster.textContent).toContain("09:00");
    act(() => {
      fireEvent.click(screen.getByText("撤销"));
    });
    expect(onAction).toHaveBeenCalledTimes(1);
    expect(toaster.textContent).toBe("");
  });
});
