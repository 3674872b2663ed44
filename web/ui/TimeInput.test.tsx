import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { parseClockTime, TimeInput } from "./TimeInput";

afterEach(cleanup);

describe("24-hour time input", () => {
  it.each([
    ["07:30", "07:30"],
    ["7:30", "07:30"],
    ["0730", "07:30"],
    ["730", "07:30"],
    ["23.05", "23:05"],
    ["7：30", "07:30"],
    [" 18:00 ", "18:00"],
    ["24:00", null],
    ["12:60", null],
    ["7:3", null],
    ["7:30 PM", null],
    ["", null],
  ])("%j -> %j", (text, want) => {
    expect(parseClockTime(text)).toBe(want);
  });

  it("shows the time in 24-hour form, commits a whole time at once and a loose one on blur, and drops nonsense", () => {
    const onChange = vi.fn();
    const { rerender } = render(<TimeInput label="几点" value="07:30" onChange={onChange} />);
    const input = screen.getByLabelText("几点") as HTMLInputElement;
    expect(input.value).toBe("07:30");
    fireEvent.change(input, { target: { value: "22:15" } });
    expect(onChange).toHaveBeenLastCalledWith("22:15");
    rerender(<TimeInput label="几点" value="22:15" onChange={onChange} />);
    fireEvent.change(input, { target: { value: "9:5" } });
    expect(input.value).toBe("9:5");
    fireEvent.change(input, { target: { value: "9:05" } });
    expect(onChange).toHaveBeenCalledTimes(1);
    fireEvent.blur(input);
    expect(onChange).toHaveBeenLastCalledWith("09:05");
    fireEvent.change(input, { target: { value: "25:" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onChange).toHaveBeenCalledTimes(2);
    expect(input.value).toBe("22:15");
  });

  it("an emptied field goes back to its time, or commits no time when that is allowed", () => {
    const onChange = vi.fn();
    const { rerender } = render(<TimeInput label="开始时间" value="09:00" onChange={onChange} />);
    const input = screen.getByLabelText("开始时间") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "" } });
    fireEvent.blur(input);
    expect([onChange.mock.calls.length, input.value]).toEqual([0, "09:00"]);
    rerender(<TimeInput label="开始时间" value="09:00" onChange={onChange} allowEmpty />);
    fireEvent.change(input, { target: { value: "" } });
    fireEvent.blur(input);
    expect(onChange).toHaveBeenLastCalledWith("");
  });
});
