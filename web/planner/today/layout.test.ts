import { describe, expect, it } from "vitest";
import {
  CHAT_FIRST_DEFAULT,
  CHAT_RESET,
  DETAIL_DEFAULT,
  chatColumnWidth,
  detailColumnWidth,
  plannerLayout,
  readWidth,
  splitChat,
  splitDetail,
  storedWidth,
  type LayoutInput,
} from "./layout";

const base: LayoutInput = {
  width: 1500,
  storedDetail: 310,
  storedChat: 356,
  chatOverride: null,
  selected: true,
  pane: "line",
  scale: "week",
};
const at = (width: number, more: Partial<LayoutInput> = {}) => plannerLayout({ ...base, width, ...more });

describe("layout by window width", () => {
  it.each([
    // width, mode, chat column exists, chat open, chat floats
    [1500, "column", true, true, false],
    [1200, "column", true, true, false],
    [1199, "overlay", true, true, false],
    [1100, "overlay", true, true, false],
    [1099, "page", true, false, false],
    [760, "page", true, false, false],
    [759, "page", false, false, false],
  ] as const)("%i px", (width, mode, exists, open, floats) => {
    const l = at(width);
    expect([l.mode, l.chatExists, l.chatOpen, l.chatFloats]).toEqual([mode, exists, open, floats]);
  });

  it("the chat's own toggle overrides the width rule, and an open chat floats below 1,100 px", () => {
    expect(at(900, { chatOverride: false })).toMatchObject({ chatOpen: true, chatFloats: true });
    expect(at(1400, { chatOverride: true })).toMatchObject({ chatOpen: false, chat: 0 });
    expect(at(700, { chatOverride: false }).chatOpen).toBe(false);
  });

  it.each([
    // selected, pane, scale -> detail column shown (column mode)
    [true, "cal", "month", true],
    [false, "list", "week", true],
    [false, "line", "day", true],
    [false, "line", "week", false],
    [false, "cal", "day", false],
  ] as const)("detail column: selected %s, %s/%s -> %s", (selected, pane, scale, shown) => {
    expect(at(1500, { selected, pane, scale }).detailShown).toBe(shown);
    expect(at(1199, { selected, pane, scale }).detailShown).toBe(false);
  });

  it("at 1,200 px with the chat open the detail is at most 424 px and the minimums win over narrow windows", () => {
    expect(at(1200, { storedDetail: 560 }).detail).toBe(1200 - 68 - 8 - 380 - 320);
    expect(detailColumnWidth(500, 700, 320)).toBe(240);
    expect(chatColumnWidth(500, 700, 300)).toBe(320);
    expect(chatColumnWidth(100, 2000, 0)).toBe(320);
    expect(chatColumnWidth(900, 2000, 0)).toBe(560);
    // room for the chat: 1500 - 68 - 8 - 310 - 380 = 734, capped at 560
    expect(at(1500, { storedChat: 600 }).chat).toBe(560);
    expect(chatColumnWidth(450.4, 1300, 310)).toBe(450);
  });
});

describe("stored widths", () => {
  it.each([
    [null, 310],
    ["", 310],
    ["0", 310],
    ["-40", 310],
    ["NaN", 310],
    ["abc", 310],
    ["Infinity", 310],
    ["420", 420],
    ["287.5", 287.5],
  ])("%j -> %d", (raw, want) => {
    expect(storedWidth(raw, DETAIL_DEFAULT)).toBe(want);
  });

  it("reads the chat and detail widths from local storage, each with its own default", () => {
    localStorage.setItem("nysk:chatWidth", "0");
    localStorage.setItem("nysk:detailWidth", "wide");
    expect(readWidth("nysk:chatWidth", CHAT_FIRST_DEFAULT)).toBe(356);
    expect(readWidth("nysk:detailWidth", DETAIL_DEFAULT)).toBe(310);
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
    };
    expect(readWidth("nysk:detailWidth", DETAIL_DEFAULT, broken)).toBe(310);
  });
});

describe("splitters", () => {
  it("a delta moves the left edge of the column to its right", () => {
    expect(splitDetail(310, 16, 1500, 0)).toBe(294);
    expect(splitDetail(310, -16, 1500, 0)).toBe(326);
    expect(splitDetail(250, 16, 1500, 0)).toBe(240);
    expect(splitChat(356, -16, 1500, 310)).toBe(372);
    expect(splitChat(330, 16, 1500, 310)).toBe(320);
  });
  it("reset gives 310 clamped for the detail and 340 as is for the chat", () => {
    expect(splitDetail(500, "reset", 1500, 0)).toBe(310);
    expect(splitDetail(500, "reset", 1000, 320)).toBe(240);
    expect(splitChat(500, "reset", 3000, 0)).toBe(CHAT_RESET);
  });
});
