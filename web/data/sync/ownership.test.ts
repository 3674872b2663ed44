import { describe, expect, it } from "vitest";
import { emptyLocalState } from "./model";
import {
  bringBack,
  claim,
  countByKind,
  decline,
  emptyOwnership,
  mineOnlyView,
  ownershipOf,
  recordsWith,
  restoreOwnership,
} from "./ownership";

describe("ownership", () => {
  it.each([
    ["mine", { owner: { "event/i1": "u1" } }, "mine"],
    ["another account's", { owner: { "event/i1": "u2" } }, "foreign"],
    ["declined by this account", { declined: { "event/i1": ["u1"] } }, "declined"],
    ["declined by another account", { declined: { "event/i1": ["u2"] } }, "unowned"],
    ["nobody's", {}, "unowned"],
  ])("%s", (_, partial, want) => {
    expect(ownershipOf(restoreOwnership(partial), "event/i1", "u1")).toBe(want);
  });

  it("claims, declines and brings back", () => {
    const own = emptyOwnership();
    decline(own, "todo/i2", "u1");
    decline(own, "todo/i2", "u1");
    expect(own.declined).toEqual({ "todo/i2": ["u1"] });
    bringBack(own, "todo/i2", "u1");
    expect(own).toEqual({ owner: { "todo/i2": "u1" }, declined: {}, chosen: [] });
    claim(own, "todo/i2", "u2");
    expect(ownershipOf(own, "todo/i2", "u1")).toBe("foreign");
  });

  it("restores malformed members as empty", () => {
    expect(restoreOwnership({ owner: [1], chosen: ["u1", 3] })).toEqual({ owner: {}, declined: {}, chosen: ["u1"] });
    expect(restoreOwnership(null)).toEqual(emptyOwnership());
  });

  it("the mine-only view keeps this account's records and the reminders of its items; trash is not counted", () => {
    const state = {
      ...emptyLocalState(),
      events: [{ id: "i1" }, { id: "i2" }],
      todos: [{ id: "i3" }],
      trash: [{ id: "i4" }],
      reminders: [
        { id: "ev:i1:2026-01-02", kind: "event", refId: "i1" },
        { id: "ev:i2:2026-01-02", kind: "event", refId: "i2" },
        { id: "td:i1:2026-01-02", kind: "todo", refId: "i1" },
      ],
    };
    const own = restoreOwnership({ owner: { "event/i1": "u1", "event/i2": "u2" } });
    const view = mineOnlyView(state, own, "u1");
    expect(view.events).toEqual([{ id: "i1" }]);
    expect(view.reminders.map((r) => r.id)).toEqual(["ev:i1:2026-01-02"]);
    const unowned = recordsWith(state, own, "u1", "unowned");
    expect(unowned.map((r) => r.id)).toEqual(["i3", "i4"]);
    expect(countByKind(unowned)).toEqual({ todo: 1 });
  });
});
