import { describe, expect, it } from "vitest";
import { rowScrollDelta } from "./settle";

describe("rowScrollDelta", () => {
  const row = { left: 0, right: 300 };
  it.each([
    [{ left: 20, right: 80 }, true, 0],
    [{ left: -30, right: 30 }, true, -38],
    [{ left: 250, right: 290 }, true, 26],
    [{ left: 250, right: 272 }, true, 0],
    [{ left: 400, right: 460 }, false, 0],
  ])("tab %j, overflowing %s -> %i", (tab, overflows, want) => {
    expect(rowScrollDelta(tab, row, overflows)).toBe(want);
  });
});
