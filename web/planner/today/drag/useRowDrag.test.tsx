import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { touchScrollLocked, useTodoDrag } from "./dragState";
import { useRowDrag, type RowDragOptions } from "./useRowDrag";

function Row(props: Partial<RowDragOptions> & { onKeyAfter?: () => void }) {
  const { handlers, lift } = useRowDrag({ id: "r1", onDrop: () => {}, ...props });
  return (
    <div data-drop-bucket="open">
      <div data-testid="row" data-row="r1" style={lift} {...handlers}>
        行
      </div>
    </div>
  );
}

const ghost = () => document.querySelector("[data-drag-ghost]");
afterEach(() => {
  cleanup();
  useTodoDrag.getState().set({});
});

describe("useRowDrag", () => {
  it("a mouse press that moves under 4 px is a click; 4 px or more starts a drag", () => {
    const onClick = vi.fn();
    render(<Row onClick={onClick} />);
    const row = screen.getByTestId("row");
    fireEvent.pointerDown(row, { button: 0, pointerId: 1, pointerType: "mouse", clientX: 10, clientY: 10 });
    fireEvent.pointerMove(row, { pointerId: 1, pointerType: "mouse", buttons: 1, clientX: 12, clientY: 12 });
    expect(ghost()).toBeNull();
    fireEvent.pointerUp(row, { pointerId: 1, clientX: 12, clientY: 12 });
    expect(onClick).toHaveBeenCalledTimes(1);
    fireEvent.pointerDown(row, { button: 0, pointerId: 2, pointerType: "mouse", clientX: 10, clientY: 10 });
    fireEvent.pointerMove(row, { pointerId: 2, pointerType: "mouse", buttons: 1, clientX: 10, clientY: 14 });
    expect(ghost()).not.toBeNull();
    expect(useTodoDrag.getState()).toMatchObject({ active: true, dragId: "r1" });
    fireEvent.pointerUp(row, { pointerId: 2, clientX: 10, clientY: 14 });
    expect([ghost(), useTodoDrag.getState().active, onClick.mock.calls.length]).toEqual([null, false, 1]);
  });

  it("Escape cancels the drag and never reaches the view's own handler", () => {
    const onDrop = vi.fn();
    const viewEscape = vi.fn();
    window.addEventListener("keydown", viewEscape);
    render(<Row onDrop={onDrop} />);
    const row = screen.getByTestId("row");
    fireEvent.pointerDown(row, { button: 0, pointerId: 1, pointerType: "mouse", clientX: 0, clientY: 0 });
    fireEvent.pointerMove(row, { pointerId: 1, pointerType: "mouse", buttons: 1, clientX: 0, clientY: 20 });
    fireEvent.keyDown(window, { key: "Escape" });
    expect([ghost(), useTodoDrag.getState().active, viewEscape.mock.calls.length]).toEqual([null, false, 0]);
    fireEvent.pointerUp(row, { pointerId: 1 });
    expect(onDrop).not.toHaveBeenCalled();
    window.removeEventListener("keydown", viewEscape);
  });

  it.each([
    ["window blur", () => fireEvent.blur(window)],
    [
      "a move with no button",
      () => fireEvent.pointerMove(screen.getByTestId("row"), { pointerId: 1, buttons: 0, clientX: 0, clientY: 40 }),
    ],
    ["pointer cancel", () => fireEvent.pointerCancel(screen.getByTestId("row"), { pointerId: 1 })],
    ["lost capture", () => fireEvent.lostPointerCapture(screen.getByTestId("row"), { pointerId: 1 })],
    ["unmount", () => cleanup()],
  ])("%s ends the drag and releases everything", (_, end) => {
    vi.useFakeTimers();
    render(<Row />);
    const row = screen.getByTestId("row");
    fireEvent.pointerDown(row, { button: 0, pointerId: 1, pointerType: "touch", clientX: 0, clientY: 0 });
    vi.advanceTimersByTime(350);
    expect([!!ghost(), touchScrollLocked()]).toEqual([true, true]);
    fireEvent.pointerMove(row, { pointerId: 1, pointerType: "touch", buttons: 1, clientX: 0, clientY: 30 });
    end();
    expect([ghost(), touchScrollLocked(), useTodoDrag.getState().active]).toEqual([null, false, false]);
    vi.useRealTimers();
  });

  it("a touch that moves 9 px before the hold never drags; a hold released in place does nothing", () => {
    vi.useFakeTimers();
    const onClick = vi.fn();
    const onDrop = vi.fn();
    render(<Row onClick={onClick} onDrop={onDrop} />);
    const row = screen.getByTestId("row");
    fireEvent.pointerDown(row, { button: 0, pointerId: 1, pointerType: "touch", clientX: 0, clientY: 0 });
    fireEvent.pointerMove(row, { pointerId: 1, pointerType: "touch", buttons: 1, clientX: 0, clientY: 9 });
    vi.advanceTimersByTime(400);
    expect(ghost()).toBeNull();
    fireEvent.pointerDown(row, { button: 0, pointerId: 2, pointerType: "touch", clientX: 0, clientY: 0 });
    vi.advanceTimersByTime(350);
    fireEvent.pointerUp(row, { pointerId: 2, clientX: 0, clientY: 0 });
    expect([ghost(), onClick.mock.calls.length, onDrop.mock.calls.length]).toEqual([null, 0, 0]);
    vi.useRealTimers();
  });
});
