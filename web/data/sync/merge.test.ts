import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { diffForPush } from "./diff";
import { mergePulled } from "./merge";
import {
  countsText,
  emptyLocalState,
  fromWireId,
  mergeTombstones,
  namespaceParentId,
  parseReminderId,
  stampBeats,
  stateFromWire,
  stateToWire,
  toWireId,
  type FieldStamp,
  type SyncItem,
  type SyncLocalState,
  type SyncSnapshot,
} from "./model";

const ME = "devaaaaaaaaa";
const PEER = "devbbbbbbbbb";
const NOW = 10_000_000;

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => (warn = vi.spyOn(console, "warn").mockImplementation(() => {})));
afterEach(() => warn.mockRestore());

const state = (lists: Partial<SyncLocalState>): SyncLocalState => ({ ...emptyLocalState(), ...lists });
const item = (over: Partial<SyncItem> & Pick<SyncItem, "kind" | "itemId">): SyncItem => ({
  seq: 1,
  fields: {},
  fieldTs: {},
  ...over,
});

describe("stamps and tombstones", () => {
  it.each<[FieldStamp, FieldStamp, boolean]>([
    [[2, "a"], [1, "z"], true],
    [[1, "z"], [2, "a"], false],
    [[1, "b"], [1, "a"], true],
    [[1, "a"], [1, "b"], false],
    [[1, "a"], [1, "a"], true],
  ])("%j beats %j: %s", (a, b, want) => expect(stampBeats(a, b)).toBe(want));

  it.each([
    ["a delete", { deletedAt: 1000 }, {}, { deletedAt: 1000, restoredAt: null, purgedAt: null }],
    [
      "restore wins a tie",
      { deletedAt: 1000 },
      { restoredAt: 1000 },
      { deletedAt: null, restoredAt: 1000, purgedAt: null },
    ],
    [
      "a later delete deletes again",
      { deletedAt: 1001 },
      { restoredAt: 1000 },
      { deletedAt: 1001, restoredAt: 1000, purgedAt: null },
    ],
    ["a purge implies a delete", { purgedAt: 5 }, {}, { deletedAt: 5, restoredAt: null, purgedAt: 5 }],
    [
      "a restore after the purge revives",
      { deletedAt: 5, purgedAt: 5 },
      { restoredAt: 6 },
      { deletedAt: null, restoredAt: 6, purgedAt: null },
    ],
    [
      "invalid stamps read as null",
      { deletedAt: -1, restoredAt: "9" },
      { purgedAt: NaN },
      { deletedAt: null, restoredAt: null, purgedAt: null },
    ],
  ])("%s", (_, a, b, want) => expect(mergeTombstones(a, b)).toEqual(want));
});

describe("wire ids", () => {
  it.each([
    ["i12", ME + ":i12"],
    [PEER + ":i7", PEER + ":i7"],
  ])("%s travels as %s", (local, wire) => {
    expect(toWireId(local, ME)).toBe(wire);
    expect(fromWireId(wire, ME)).toBe(local);
  });

  it.each([
    ["td:i5:2026-01-02", { prefix: "td", ref: "i5", day: "2026-01-02" }],
    ["ev:" + PEER + ":i5:2026-01-02", { prefix: "ev", ref: PEER + ":i5", day: "2026-01-02" }],
    ["ev:i5", null],
    ["plain", null],
  ])("parseReminderId(%s)", (id, want) => expect(parseReminderId(id)).toEqual(want));

  it("maps ids, parents, todo references and reminder references both ways", () => {
    const local = state({
      todos: [{ id: "i2", title: "t", parentId: "i1" }],
      slots: [{ id: "i3", todoId: PEER + ":i9" }],
      reminders: [{ id: "td:i2:2026-01-02", kind: "todo", refId: "i2" }],
    });
    const wire = stateToWire(local, ME);
    expect(wire.todos[0]).toEqual({ id: ME + ":i2", title: "t", parentId: ME + ":i1" });
    expect(wire.slots[0]).toEqual({ id: ME + ":i3", todoId: PEER + ":i9" });
    expect(wire.reminders[0]).toEqual({ id: "td:" + ME + ":i2:2026-01-02", kind: "todo", refId: ME + ":i2" });
    expect(stateFromWire(wire, ME)).toEqual(local);
  });

  it("namespaces a bare parentId with the device of its stamp", () => {
    const rec = { fields: { parentId: "i1" }, fieldTs: { parentId: [5, PEER] as FieldStamp } };
    expect(namespaceParentId(rec).fields.parentId).toBe(PEER + ":i1");
    const done = { fields: { parentId: PEER + ":i1" }, fieldTs: rec.fieldTs };
    expect(namespaceParentId(done)).toBe(done);
  });

  it("writes counts by kind", () => {
    expect(countsText({ event: 3, goal: 1 })).toBe("3 条日程 / 1 个目标");
    expect(countsText({ slot: 2, reminder: 4 })).toBe("2 段时间槽");
    expect(countsText({})).toBe("0 项");
  });
});

describe("diffForPush", () => {
  const ev = (over = {}) => ({
    id: ME + ":i1",
    title: "开会",
    startAt: "2026-01-02T09:00:00",
    repeat: "none",
    activity: [],
    ...over,
  });

  it("sends a new record's defined fields, then only what changed, and a cleared field as null", () => {
    const first = diffForPush({}, state({ events: [ev({ note: "带电脑" })] }), NOW, ME);
    expect(first.changes).toEqual([
      {
        kind: "event",
        itemId: ME + ":i1",
        fields: { title: "开会", startAt: "2026-01-02T09:00:00", repeat: "none", note: "带电脑" },
        fieldTs: { title: [NOW, ME], startAt: [NOW, ME], repeat: [NOW, ME], note: [NOW, ME] },
      },
    ]);
    const second = diffForPush(first.next, state({ events: [ev({ title: "开大会" })] }), NOW + 1, ME);
    expect(second.changes.map((c) => c.fields)).toEqual([{ title: "开大会", note: null }]);
    expect(second.next.event![ME + ":i1"].fields).toEqual({
      title: "开大会",
      startAt: "2026-01-02T09:00:00",
      repeat: "none",
    });
    expect(diffForPush(second.next, state({ events: [ev({ title: "开大会" })] }), NOW + 2, ME).changes).toEqual([]);
  });

  it("a todo emptied from the trash sends deletedAt = purgedAt = max(now, old deletedAt, restoredAt + 1)", () => {
    const snap: SyncSnapshot = {
      todo: { [ME + ":i1"]: { fields: { title: "x" }, fieldTs: {}, deletedAt: NOW + 50, restoredAt: 7 } },
    };
    const { changes, next } = diffForPush(snap, state({}), NOW, ME);
    expect(changes).toEqual([
      {
        kind: "todo",
        itemId: ME + ":i1",
        fields: {},
        fieldTs: {},
        deletedAt: NOW + 50,
        restoredAt: 7,
        purgedAt: NOW + 50,
      },
    ]);
    expect(next.todo![ME + ":i1"]).toEqual({
      fields: {},
      fieldTs: {},
      deletedAt: NOW + 50,
      restoredAt: 7,
      purgedAt: NOW + 50,
    });
  });

  it("a deleted event sends its delete once, a moved-to-trash todo its deletedAt, a restored one every field", () => {
    const base = diffForPush(
      {},
      state({ events: [ev()], todos: [{ id: ME + ":i2", title: "写", done: false }] }),
      NOW,
      ME,
    ).next;
    const trashedAt = new Date(NOW + 10).toISOString();
    const gone = diffForPush(
      base,
      state({ trash: [{ id: ME + ":i2", title: "写", done: false, deletedAt: trashedAt }] }),
      NOW + 20,
      ME,
    );
    expect(gone.changes).toEqual([
      { kind: "event", itemId: ME + ":i1", fields: {}, fieldTs: {}, deletedAt: NOW + 20 },
      { kind: "todo", itemId: ME + ":i2", fields: {}, fieldTs: {}, deletedAt: NOW + 10 },
    ]);
    expect(
      diffForPush(
        gone.next,
        state({ trash: [{ id: ME + ":i2", title: "写", done: false, deletedAt: trashedAt }] }),
        NOW + 30,
        ME,
      ).changes,
    ).toEqual([]);
    const back = diffForPush(gone.next, state({ todos: [{ id: ME + ":i2", title: "写", done: false }] }), NOW + 40, ME);
    expect(back.changes).toEqual([
      {
        kind: "todo",
        itemId: ME + ":i2",
        fields: { title: "写", done: false },
        fieldTs: { title: [NOW + 40, ME], done: [NOW + 40, ME] },
        deletedAt: null,
        restoredAt: NOW + 40,
      },
    ]);
  });

  it("never deletes a reminder through a push", () => {
    const rem = { id: "td:" + ME + ":i2:2026-01-02", kind: "todo", refId: ME + ":i2", state: "done" };
    const { next } = diffForPush({}, state({ reminders: [rem] }), NOW, ME);
    expect(diffForPush(next, state({}), NOW + 1, ME).changes).toEqual([]);
  });
});

describe("mergePulled", () => {
  const EID = PEER + ":i1";
  const snapWith = (fields: Record<string, unknown>, fieldTs: Record<string, FieldStamp>): SyncSnapshot => ({
    event: { [EID]: { fields, fieldTs, deletedAt: null } },
  });
  const localEvent = {
    id: EID,
    title: "旧",
    startAt: "2026-01-02T09:00:00",
    repeat: "none",
    activity: [{ at: "x", text: "建" }],
    source: { kind: "manual", at: "x" },
  };

  type Case = {
    name: string;
    fields: Record<string, unknown>;
    fieldTs: Record<string, FieldStamp>;
    want: Record<string, unknown>;
    rejected?: number;
  };
  const local = () => state({ events: [localEvent] });
  const snap = () =>
    snapWith(
      { title: "旧", startAt: "2026-01-02T09:00:00", repeat: "none" },
      { title: [100, ME], startAt: [100, ME], repeat: [100, ME] },
    );

  it.each<Case>([
    { name: "a newer stamp wins", fields: { title: "新" }, fieldTs: { title: [101, PEER] }, want: { title: "新" } },
    { name: "an older stamp loses", fields: { title: "新" }, fieldTs: { title: [99, PEER] }, want: { title: "旧" } },
    {
      name: "at equal times the device that sorts last wins",
      fields: { title: "新" },
      fieldTs: { title: [100, "devzzzzzzzzz"] },
      want: { title: "新" },
    },
    {
      name: "at equal times a device sorting first loses",
      fields: { title: "新" },
      fieldTs: { title: [100, "dev000000000"] },
      want: { title: "旧" },
    },
    { name: "a field without a stamp is left alone", fields: { title: "新" }, fieldTs: {}, want: { title: "旧" } },
    {
      name: "a cleared field is removed",
      fields: { startAt: "2026-01-03T09:00:00", note: null },
      fieldTs: { startAt: [101, PEER], note: [101, PEER] },
      want: { startAt: "2026-01-03T09:00:00", note: undefined },
    },
    {
      name: "a field outside the synchronised ones is ignored",
      fields: { source: { kind: "chat", at: "x", private: true }, activity: [], id: "x" },
      fieldTs: { source: [200, PEER], activity: [200, PEER], id: [200, PEER] },
      want: { source: localEvent.source, activity: localEvent.activity, id: EID },
      rejected: 3,
    },
    {
      name: "a bad value is skipped, a good one beside it taken",
      fields: { remindBeforeMin: "soon", title: "新" },
      fieldTs: { remindBeforeMin: [200, PEER], title: [200, PEER] },
      want: { remindBeforeMin: undefined, title: "新" },
      rejected: 1,
    },
    {
      name: "a javascript: link is refused",
      fields: { url: "javascript:alert(1)" },
      fieldTs: { url: [200, PEER] },
      want: { url: undefined },
      rejected: 1,
    },
    {
      name: "a file: link is refused",
      fields: { url: "file:///etc/passwd" },
      fieldTs: { url: [200, PEER] },
      want: { url: undefined },
      rejected: 1,
    },
    {
      name: "an https link is taken",
      fields: { url: "https://example.cn/a" },
      fieldTs: { url: [200, PEER] },
      want: { url: "https://example.cn/a" },
    },
    {
      name: "a subtask with an extra member is refused",
      fields: { subtasks: [{ id: "i9", title: "a", done: false, private: true }] },
      fieldTs: { subtasks: [200, PEER] },
      want: { subtasks: undefined },
      rejected: 1,
    },
    {
      name: "a field named after the prototype is refused",
      fields: JSON.parse('{"__proto__": {"polluted": 1}}'),
      fieldTs: JSON.parse('{"__proto__": [200, "devbbbbbbbbb"]}'),
      want: { polluted: undefined },
      rejected: 1,
    },
  ])("$name", ({ fields, fieldTs, want, rejected }) => {
    const out = mergePulled(local(), snap(), [item({ kind: "event", itemId: EID, fields, fieldTs })], {
      device: ME,
      now: 1000,
    });
    const rec = out.state.events[0];
    for (const [k, v] of Object.entries(want)) expect(rec[k], k).toEqual(v);
    expect(out.rejected.length).toBe(rejected ?? 0);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it("different fields of one record from two devices both survive", () => {
    const a = mergePulled(
      local(),
      snap(),
      [item({ kind: "event", itemId: EID, fields: { title: "新" }, fieldTs: { title: [101, PEER] } })],
      { device: ME, now: 1 },
    );
    const b = mergePulled(
      a.state,
      a.snapshot,
      [
        item({
          kind: "event",
          itemId: EID,
          fields: { startAt: "2026-01-05T09:00:00" },
          fieldTs: { startAt: [102, "devccccccccc"] },
        }),
      ],
      { device: ME, now: 1 },
    );
    expect(b.state.events[0]).toMatchObject({ title: "新", startAt: "2026-01-05T09:00:00" });
  });

  it.each([
    ["a malformed id", "event", "../../x"],
    ["an id without a namespace", "event", "i1"],
    ["a reminder id without a day", "reminder", "td:" + PEER + ":i1"],
    ["a kind nobody syncs", "prefs", PEER + ":p"],
  ])("refuses %s", (_, kind, itemId) => {
    const out = mergePulled(
      state({}),
      {},
      [item({ kind: kind as "event", itemId, fields: { title: "x" }, fieldTs: { title: [1, PEER] } })],
      { device: ME, now: 1 },
    );
    expect(out.applied).toBe(0);
    expect(out.state.events).toEqual([]);
    expect(out.snapshot).toEqual({});
  });

  it("inserts a record from another device under its namespaced id", () => {
    const out = mergePulled(
      state({}),
      {},
      [
        item({
          kind: "todo",
          itemId: PEER + ":i4",
          fields: { title: "买菜", done: false },
          fieldTs: { title: [5, PEER], done: [5, PEER] },
        }),
      ],
      { device: ME, now: 1 },
    );
    expect(out.state.todos).toEqual([{ id: PEER + ":i4", title: "买菜", done: false }]);
    expect(out.applied).toBe(1);
  });

  it("a delete at 1000 and a restore at 1000 leave the record live; a delete at 1001 removes it", () => {
    const id = PEER + ":i4";
    const base: SyncLocalState = state({ todos: [{ id, title: "a", done: false }] });
    const s: SyncSnapshot = {
      todo: { [id]: { fields: { title: "a", done: false }, fieldTs: { title: [1, PEER] }, deletedAt: null } },
    };
    const tie = mergePulled(base, s, [item({ kind: "todo", itemId: id, deletedAt: 1000, restoredAt: 1000 })], {
      device: ME,
      now: 2000,
    });
    expect(tie.state.todos.map((t) => t.id)).toEqual([id]);
    const later = mergePulled(tie.state, tie.snapshot, [item({ kind: "todo", itemId: id, deletedAt: 1001 })], {
      device: ME,
      now: 2000,
    });
    expect(later.state.todos).toEqual([]);
    expect(later.state.trash).toEqual([{ id, title: "a", done: false, deletedAt: new Date(1001).toISOString() }]);
    const back = mergePulled(
      later.state,
      later.snapshot,
      [
        item({
          kind: "todo",
          itemId: id,
          deletedAt: null,
          restoredAt: 1002,
          fields: { title: "b" },
          fieldTs: { title: [1002, PEER] },
        }),
      ],
      { device: ME, now: 2000 },
    );
    expect(back.state.trash).toEqual([]);
    expect(back.state.todos).toEqual([{ id, title: "b", done: false }]);
  });

  it.each([
    ["todo", "todos", true],
    ["event", "events", false],
  ] as const)(
    "a %s deleted elsewhere five minutes after this device edited it is a lost edit (inTrash %s)",
    (kind, list, inTrash) => {
      const id = ME + ":i1";
      const now = 1_000_000;
      const s: SyncSnapshot = {
        [kind]: { [id]: { fields: { title: " 周报 " }, fieldTs: { title: [now - 300_000, ME] }, deletedAt: null } },
      };
      const out = mergePulled(
        state({ [list]: [{ id, title: " 周报 " }] }),
        s,
        [item({ kind, itemId: id, deletedAt: now - 1000 })],
        { device: ME, now },
      );
      expect(out.lostEdits).toEqual([{ kind, id, title: "周报", inTrash }]);
      expect(out.state[list]).toEqual([]);
      expect(out.snapshot[kind]![id].fields).toEqual(kind === "todo" ? { title: " 周报 " } : {});
    },
  );

  it("an edit older than ten minutes is no lost edit; a slot's lost edit names its todo", () => {
    const now = 10_000_000;
    const s: SyncSnapshot = {
      event: { [ME + ":i1"]: { fields: { title: "旧" }, fieldTs: { title: [now - 700_000, ME] }, deletedAt: null } },
      slot: { [ME + ":i3"]: { fields: { todoId: ME + ":i2" }, fieldTs: { todoId: [now - 5, ME] }, deletedAt: null } },
    };
    const local2 = state({
      events: [{ id: ME + ":i1", title: "旧" }],
      todos: [{ id: ME + ":i2", title: "写报告" }],
      slots: [{ id: ME + ":i3", todoId: ME + ":i2" }],
    });
    const out = mergePulled(
      local2,
      s,
      [
        item({ kind: "event", itemId: ME + ":i1", deletedAt: now }),
        item({ kind: "slot", itemId: ME + ":i3", deletedAt: now }),
      ],
      { device: ME, now },
    );
    expect(out.lostEdits).toEqual([{ kind: "slot", id: ME + ":i3", title: "", of: "写报告", inTrash: false }]);
  });

  it("ignores pulled reminder deletions and takes reminder states", () => {
    const rid = "td:" + PEER + ":i2:2026-01-02";
    const rem = { id: rid, kind: "todo", refId: PEER + ":i2" };
    const out = mergePulled(
      state({ reminders: [rem] }),
      {},
      [
        item({ kind: "reminder", itemId: rid, deletedAt: 5 }),
        item({
          kind: "reminder",
          itemId: rid,
          fields: { state: "snoozed", snoozeUntil: 99 },
          fieldTs: { state: [5, PEER], snoozeUntil: [5, PEER] },
        }),
      ],
      { device: ME, now: 1 },
    );
    expect(out.state.reminders).toEqual([{ ...rem, state: "snoozed", snoozeUntil: 99 }]);
  });

  it("an unchanged record touches nothing", () => {
    const out = mergePulled(
      local(),
      snap(),
      [item({ kind: "event", itemId: EID, fields: { title: "旧" }, fieldTs: { title: [50, PEER] } })],
      { device: ME, now: 1 },
    );
    expect(out.applied).toBe(0);
    expect(out.state.events[0]).toBe(localEvent);
  });
});
