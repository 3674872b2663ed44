import { beforeEach, describe, expect, it } from "vitest";
import { useSelection } from "./selection";

const S = () => useSelection.getState();
beforeEach(() => S().clear());

describe("useSelection", () => {
  it("picks one, toggles, ranges and drops", () => {
    S().selectOne({ kind: "todo", id: "b" });
    expect(S()).toMatchObject({ picked: ["b"], cursor: "b", anchor: "b", sel: { kind: "todo", id: "b" } });
    S().toggle("d");
    expect(S()).toMatchObject({ picked: ["b", "d"], cursor: "d", anchor: "d", sel: null });
    S().rangeTo(["a", "b", "c", "d", "e"], "b");
    expect(S().picked).toEqual(["b", "c", "d"]);
    S().rangeTo(["a", "b"], "zz");
    expect(S().picked).toEqual(["zz"]);
    S().drop(["zz"]);
    expect(S()).toMatchObject({ picked: [], sel: null });
    S().toggle("a");
    expect(S().sel).toEqual({ kind: "todo", id: "a" });
  });

  it("an event selection picks nothing; a plain cursor move clears the pick", () => {
    S().selectOne({ kind: "event", id: "e", day: "2026-03-05" });
    expect(S()).toMatchObject({ picked: [], cursor: null, anchor: null, sel: { kind: "event", id: "e" } });
    S().toggle("a");
    S().moveCursor("b", "extend");
    expect(S()).toMatchObject({ cursor: "b", picked: ["a"] });
    S().moveCursor("c", "plain");
    expect(S()).toMatchObject({ cursor: "c", anchor: "c", picked: [], sel: null });
  });
});
