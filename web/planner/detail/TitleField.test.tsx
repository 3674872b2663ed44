import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshPlannerPorts } from "../testing";
import { recordedToasts } from "../ports";
import { TITLE_WRITE_MS, TitleField } from "./TitleField";

let stored = "交周报";
const writes: string[] = [];
const write = (t: string) => (writes.push(t), (stored = t), true);

beforeEach(() => {
  vi.useFakeTimers();
  freshPlannerPorts();
  stored = "交周报";
  writes.length = 0;
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const field = () => screen.getByLabelText("标题") as HTMLInputElement;
const type = (v: string) => fireEvent.change(field(), { target: { value: v } });

describe("TitleField", () => {
  it("never writes a blank title and puts the stored one back on blur", () => {
    render(<TitleField title={stored} write={write} current={() => stored} />);
    fireEvent.focus(field());
    type("");
    type("   ");
    act(() => void vi.advanceTimersByTime(TITLE_WRITE_MS * 3));
    expect(writes).toEqual([]);
    fireEvent.blur(field());
    expect(field().value).toBe("交周报");
    expect(recordedToasts.at(-1)!.text).toBe("标题不能为空,已还原");
  });
  it("writes once typing stops, not on every key, and offers an undo on leaving", () => {
    render(<TitleField title={stored} write={write} current={() => stored} />);
    fireEvent.focus(field());
    for (const v of ["交", "交月", "交月报"]) type(v);
    expect(writes).toEqual([]);
    act(() => void vi.advanceTimersByTime(TITLE_WRITE_MS));
    expect(writes).toEqual(["交月报"]);
    fireEvent.blur(field());
    const toast = recordedToasts.at(-1)!;
    expect(toast.text).toBe("标题改成「交月报」");
    toast.onAction!();
    expect(stored).toBe("交周报");
  });
  it("blanking after a partial write still restores the title it had at focus", () => {
    render(<TitleField title={stored} write={write} current={() => stored} />);
    fireEvent.focus(field());
    type("交");
    act(() => void vi.advanceTimersByTime(TITLE_WRITE_MS));
    type("");
    fireEvent.blur(field());
    expect(stored).toBe("交周报");
    expect(writes).toEqual(["交", "交周报"]);
  });
  it("leaving mid-typing writes a non-blank text and nothing for a blank one", () => {
    const { unmount } = render(<TitleField title={stored} write={write} current={() => stored} />);
    fireEvent.focus(field());
    type("新标题");
    unmount();
    expect(writes).toEqual(["新标题"]);
    const again = render(<TitleField title={stored} write={write} current={() => stored} />);
    fireEvent.focus(field());
    type("");
    again.unmount();
    expect(writes).toEqual(["新标题"]);
  });
});
