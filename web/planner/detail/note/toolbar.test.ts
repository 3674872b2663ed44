import { describe, expect, it } from "vitest";
import { applyEdits, togglePrefixEdits, type LinePrefix } from "./toolbar";

const toggle = (doc: string, start: number, end: number, p: LinePrefix) =>
  applyEdits(doc, togglePrefixEdits(doc, start, end, p));

describe("line prefixes", () => {
  it.each([
    ["list on three lines of which two are bullets adds the third", "- a\n- b\nc", 0, 9, "- ", "- a\n- b\n- c"],
    ["pressed again removes all three", "- a\n- b\n- c", 0, 11, "- ", "a\nb\nc"],
    ["numbered items are list lines, so the list button takes their markers off", "1. a\n2) b", 0, 9, "- ", "a\nb"],
    ["a task list replaces a bullet marker", "- a\nb", 0, 5, "- [ ] ", "- [ ] a\n- [ ] b"],
    ["task lines toggle off", "- [ ] a\n- [x] b", 0, 15, "- [ ] ", "a\nb"],
    ["indentation is kept", "  a", 0, 3, "> ", "  > a"],
    ["heading on the caret's line only", "a\nb", 2, 2, "## ", "a\n## b"],
    ["a selection ending at a line start leaves that line alone", "a\nb", 0, 2, "> ", "> a\nb"],
    ["heading removed when present", "## a", 0, 4, "## ", "a"],
  ])("%s", (_n, doc, s, e, p, want) => {
    expect(toggle(doc, s, e, p as LinePrefix)).toBe(want);
  });
});
