import { describe, expect, it, vi } from "vitest";
import { createUndoHistory, UNDO_LIMIT } from "./undoHistory";

describe("undo history", () => {
  it("keeps 200 entries: after 201 pushes the first can no longer be undone", async () => {
    const h = createUndoHistory(() => 1000);
    const runs: number[] = [];
    const ids = Array.from({ length: UNDO_LIMIT + 1 }, (_, i) => h.pushUndo("step " + i, () => runs.push(i)));
    expect(ids[0]).toBe(1);
    expect(h.size()).toBe(UNDO_LIMIT);
    await expect(h.undoEntry(ids[0])).resolves.toBe(false);
    await expect(h.undoEntry(ids[1])).resolves.toBe("done");
    expect(runs).toEqual([1]);
  });

  it("never runs an entry twice", async () => {
    const h = createUndoHistory();
    const run = vi.fn(() => true);
    const id = h.pushUndo("x", run);
    await expect(h.undoEntry(id)).resolves.toBe("done");
    await expect(h.undoEntry(id)).resolves.toBe(false);
    await expect(h.undoEntry(999)).resolves.toBe(false);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["undefined", () => undefined, "done"],
    ["true", () => true, "done"],
    ["false", () => false, "noop"],
    ["a value", () => 0, "done"],
    ["a throw", () => { throw new Error("boom"); }, "noop"],
    ["a promise of true", async () => true, "done"],
    ["a promise of false", async () => false, "noop"],
    ["a promise of nothing", async () => undefined, "noop"],
    ["a rejected promise", () => Promise.reject(new Error("gone")), "noop"],
  ])("run returning %s counts as %s", async (_n, run, expected) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const h = createUndoHistory();
    const id = h.pushUndo("x", run);
    await expect(h.undoEntry(id)).resolves.toBe(expected);
    expect(h.entry(id)?.undone).toBe(true);
  });

  it("marks the entry undone before running it", () => {
    const h = createUndoHistory();
    let seen: boolean | undefined;
    const id = h.pushUndo("x", () => {
      seen = h.entry(id)?.undone;
    });
    void h.undoEntry(id);
    expect(seen).toBe(true);
  });

  it.each([
    ["no mark", undefined, [100, 200], 2],
    ["mark before the newest", 150, [100, 200], 2],
    ["mark equal to the newest", 200, [100, 200], 2],
    ["mark after the newest", 250, [100, 200], undefined],
  ])("latestUndoable with %s", (_n, mark, times, expectedId) => {
    const h = createUndoHistory();
    for (const at of times) h.pushUndo("t" + at, () => {}, { at });
    expect(h.latestUndoable(mark)?.id).toBe(mark === undefined ? undefined : expectedId);
  });

  it("skips undone entries but never looks past an older not-undone one", async () => {
    const h = createUndoHistory();
    h.pushUndo("old", () => {}, { at: 10 });
    const mid = h.pushUndo("mid", () => {}, { at: 100 });
    const top = h.pushUndo("top", () => {}, { at: 110 });
    await h.undoEntry(top);
    expect(h.latestUndoable(50)?.id).toBe(mid);
    await h.undoEntry(mid);
    expect(h.latestUndoable(50)).toBeUndefined();
    expect(h.latestUndoable(0)?.label).toBe("old");
  });

  it("keeps key, redo and the registration time", () => {
    const h = createUndoHistory(() => 777);
    const redo = () => {};
    const id = h.pushUndo("x", () => {}, { key: "todo:create:1", redo });
    expect(h.entry(id)).toMatchObject({ at: 777, key: "todo:create:1", redo, undone: false });
    expect(h.lastInteraction()).toBeUndefined();
    h.markInteraction(5);
    expect(h.lastInteraction()).toBe(5);
  });
});
