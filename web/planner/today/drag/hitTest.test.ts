process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import { dayColumnTime, hitTestDrop, insertionPoint, type RowBox } from "./hitTest";

const L = (s: string) => new Date(s.replace(" ", "T")).toISOString();
// Rows 48 px high from the top: a, its children a1 a2, then b.
const rows: RowBox[] = [
  { id: "a", top: 0, bottom: 48 },
  { id: "a1", parentId: "a", top: 48, bottom: 96 },
  { id: "a2", parentId: "a", top: 96, bottom: 144 },
  { id: "b", top: 144, bottom: 192 },
];

describe("insertionPoint", () => {
  it.each([
    // y, dx, merged, beforeId, parentId
    [10, 0, false, "a", null],
    [30, 0, false, "a1", "a"],
    [100, 0, false, "a2", "a"],
    [130, 0, false, "b", null],
    [500, 0, false, undefined, null],
    [30, 32, false, "a1", "a"],
    [180, 40, false, undefined, "b"],
    [170, 31, false, undefined, null],
    [130, 40, false, "b", "a"],
    // a batch: a parent and its children are one box (0-144)
    [60, 0, true, "a", null],
    [80, 0, true, "b", null],
    [130, 0, true, "b", null],
  ] as const)("y %i dx %i merged %s", (y, dx, merge, beforeId, parentId) => {
    expect(insertionPoint(rows, y, dx, merge)).toEqual({ beforeId, parentId });
  });
  it("unknown geometry gives no place and leaves the parent alone", () => {
    expect(insertionPoint(null, 10, 40, false)).toEqual({ beforeId: undefined, parentId: undefined });
  });
});

describe("dayColumnTime", () => {
  it.each([
    [0, "2025-03-05 08:00"],
    [-30, "2025-03-05 08:00"],
    [60, "2025-03-05 09:00"],
    [67, "2025-03-05 09:00"],
    [68, "2025-03-05 09:15"],
    [150, "2025-03-05 10:30"],
  ])("offset %i px", (offset, want) => {
    expect(dayColumnTime("2025-03-05", 8, 60, offset)).toBe(L(want));
  });
});

describe("hitTestDrop", () => {
  function page() {
    document.body.innerHTML = `
      <div id="filters" data-drop-reveal><span id="f">筛选</span></div>
      <div id="tag" data-drop-tag="家"><span id="tagtext">家</span></div>
      <div id="tab" data-drop-bucket="waiting" data-drop-tab="1" data-drop-label="等待中"><b id="tabtext">等待中</b></div>
      <section id="bucket" data-drop-bucket="open" data-drop-label="收集箱">
        <div id="r1" data-row="r1"><span id="r1t">一</span></div>
        <div id="r2" data-row="r2" data-row-parent="r1"><div id="slot2" data-drop-at="2025-03-05T02:00:00.000Z"><span id="inner">x</span></div></div>
      </section>
      <div id="date" data-drop-date="2025-03-08"><i id="datetext">8</i></div>
      <div id="ghost" data-drag-ghost><div id="gr" data-row="r9" data-drop-bucket="trash"></div></div>`;
    return (id: string) => document.getElementById(id)!;
  }
  const stack =
    (...els: Element[]) =>
    () => [...els, document.body, document.documentElement];

  it("finds tag, tab, date and filters targets by the nearest drop ancestor", () => {
    const $ = page();
    expect(hitTestDrop(0, 0, [], 0, 0, 0, stack($("tagtext")))).toEqual({
      target: { kind: "tag", tag: "家" },
      key: "tag:家",
      label: "添加标签 家",
      tab: false,
    });
    expect(hitTestDrop(0, 0, [], 0, 0, 0, stack($("tabtext")))).toEqual({
      target: { kind: "bucket", bucket: "waiting" },
      key: "b:waiting",
      label: "等待中",
      tab: true,
    });
    expect(hitTestDrop(0, 0, [], 0, 0, 0, stack($("datetext")))).toEqual({
      target: { kind: "date", day: "2025-03-08" },
      key: "2025-03-08",
      label: "3月8日",
      tab: false,
    });
    expect(hitTestDrop(0, 0, [], 0, 0, 0, stack($("f"), $("tagtext")))).toEqual({
      target: null,
      key: "filters",
      label: "分类与标签",
      tab: false,
    });
  });

  it("skips the ghost and the dragged rows; a time target holding a dragged row is no target", () => {
    const $ = page();
    expect(hitTestDrop(0, 0, [], 0, 0, 0, stack($("gr"), $("tagtext")))?.key).toBe("tag:家");
    expect(hitTestDrop(0, 0, [$("r1")], 0, 0, 0, stack($("r1t"), $("tagtext")))?.key).toBe("tag:家");
    expect(hitTestDrop(0, 0, [], 0, 0, 0, stack($("inner")))?.target).toEqual({
      kind: "time",
      at: "2025-03-05T02:00:00.000Z",
    });
    const onOwnChild = hitTestDrop(0, 0, [$("r2")], 0, 0, 0, stack($("slot2"), $("bucket")));
    expect(onOwnChild?.key).toBe("b:open");
  });

  it("nothing under the point carries a drop attribute: no hit", () => {
    page();
    expect(hitTestDrop(0, 0, [], 0, 0, 0, stack())).toBeNull();
  });
});
