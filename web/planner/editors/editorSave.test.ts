process.env.TZ = "Asia/Shanghai";
import { beforeEach, describe, expect, it } from "vitest";
import type { ScheduleEvent, Todo } from "../records";
import { recordedToasts } from "../ports";
import { useSchedule } from "../scheduleStore";
import { freshPlannerPorts, freshSchedule } from "../testing";
import {
  deleteFromEditor,
  editorTimeText,
  initialFields,
  initialScope,
  saveEditor,
  type EditorTarget,
} from "./editorSave";
import { END_BEFORE_START } from "./span";

const iso = (s: string) => new Date(s).toISOString();
const ev = (more: Partial<ScheduleEvent> = {}): ScheduleEvent => ({
  id: "e1",
  title: "晨会",
  startAt: iso("2025-03-03T09:00"),
  endAt: iso("2025-03-03T09:30"),
  remindBeforeMin: 15,
  repeat: "none",
  activity: [],
  ...more,
});
const todo = (more: Partial<Todo> = {}): Todo => ({
  id: "t1",
  title: "交报告",
  dueAt: iso("2025-03-03T14:00"),
  priority: "mid",
  done: false,
  ...more,
});

beforeEach(() => {
  freshPlannerPorts();
  freshSchedule();
});
const seed = (events: ScheduleEvent[], todos: Todo[] = []) =>
  useSchedule.setState({ events, todos, trash: [], slots: [], hydrated: true });
const events = () => useSchedule.getState().events;

describe("saving an existing repeating event", () => {
  const series = ev({ repeat: "daily" });
  const target: EditorTarget = { type: "event", item: series, day: "2025-03-05" };

  it("opens on the occurrence in scope one, with its times", () => {
    expect(initialScope(target)).toBe("one");
    expect(initialFields(target, "one")).toMatchObject({
      date: "2025-03-05",
      startTime: "09:00",
      endTime: "09:30",
      endDate: "",
    });
    expect(initialFields(target, "series").date).toBe("2025-03-03");
  });
  it("editing only the title of one occurrence detaches it; unchanged does nothing", () => {
    seed([series]);
    saveEditor(target, initialFields(target, "one"), "one", false);
    expect(events()).toHaveLength(1);
    saveEditor(target, { ...initialFields(target, "one"), title: "改过的晨会" }, "one", false);
    const [s, copy] = events();
    expect(s.skippedOn).toEqual(["2025-03-05"]);
    expect([copy.title, copy.startAt, copy.repeat]).toEqual(["改过的晨会", iso("2025-03-05T09:00"), "none"]);
  });
  it("a series saved without changes closes without a toast", () => {
    seed([series]);
    const before = recordedToasts.length;
    saveEditor(target, initialFields(target, "series"), "series", false);
    expect(recordedToasts.length).toBe(before);
    expect(events()).toEqual([series]);
  });
  it("a series change says so with the per-occurrence time and undoes", () => {
    seed([series]);
    saveEditor(target, { ...initialFields(target, "series"), endTime: "10:00" }, "series", false);
    const toast = recordedToasts.at(-1)!;
    expect(toast.text).toBe("已改:晨会(整个系列)  每次 09:00–10:00");
    expect(events()[0].endAt).toBe(iso("2025-03-03T10:00"));
    toast.onAction!();
    expect(events()[0].endAt).toBe(iso("2025-03-03T09:30"));
  });
});

describe("spans and links on save", () => {
  it.each([
    [
      "22:00 to 01:00 ends the next day",
      { startTime: "22:00", endTime: "01:00" },
      iso("2025-03-03T22:00"),
      iso("2025-03-04T01:00"),
    ],
    [
      "all-day from the 3rd to the 5th ends at the 6th",
      { allDay: true, startTime: "", endTime: "", endDate: "2025-03-05" },
      iso("2025-03-03T00:00"),
      iso("2025-03-06T00:00"),
    ],
  ])("new event: %s", (_n, p, start, end) => {
    seed([]);
    const t: EditorTarget = { type: "event", item: ev({ id: "new" }) };
    expect(saveEditor(t, { ...initialFields(t, "series"), ...p }, "series", true)).toEqual({ ok: true });
    expect([events()[0].startAt, events()[0].endAt]).toEqual([start, end]);
  });
  it("an end date equal to the date with an earlier time is refused, nothing written", () => {
    seed([]);
    const t: EditorTarget = { type: "event", item: ev({ id: "new" }) };
    expect(
      saveEditor(
        t,
        { ...initialFields(t, "series"), startTime: "22:00", endDate: "2025-03-03", endTime: "01:00" },
        "series",
        true,
      ),
    ).toEqual({ ok: false, error: END_BEFORE_START });
    expect(events()).toEqual([]);
  });
  it.each([
    ["new event", "new"],
    ["one occurrence", "one"],
    ["whole series", "series"],
  ])("%s: only web links are stored", (_n, path) => {
    const series = ev({ repeat: "weekly", url: "https://old.example" });
    seed([series]);
    const targetOn = (day: string): EditorTarget =>
      path === "new" ? { type: "event", item: ev({ id: "new" }) } : { type: "event", item: series, day };
    const scope = path === "one" ? "one" : "series";
    const save = (day: string, title: string, url: string) => {
      const t = targetOn(day);
      saveEditor(t, { ...initialFields(t, scope), title, url }, scope, path === "new");
      return path === "series" ? events()[0] : events().at(-1)!;
    };
    expect(save("2025-03-10", "改", "javascript:alert(1)").url).toBeUndefined();
    expect(save("2025-03-17", "改2", " https://ok.example/a ").url).toBe("https://ok.example/a");
  });
  it("the new event's toast undoes the creation", () => {
    seed([]);
    const t: EditorTarget = { type: "event", item: ev({ id: "new" }) };
    saveEditor(t, { ...initialFields(t, "series"), title: "  " }, "series", true);
    expect(events()[0].title).toBe("新日程");
    const toast = recordedToasts.at(-1)!;
    expect(toast.text).toBe("已加:新日程  3月3日 09:00–09:30");
    toast.onAction!();
    expect(events()).toEqual([]);
  });
});

describe("to-dos", () => {
  it("an emptied date field loses the due", () => {
    seed([], [todo({ endAt: iso("2025-03-03T15:00") })]);
    const t: EditorTarget = { type: "todo", item: todo() };
    saveEditor(t, { ...initialFields(t, "series"), date: "" }, "series", false);
    const td = useSchedule.getState().todos[0];
    expect([td.dueAt, td.endAt, td.allDay]).toEqual([undefined, undefined, undefined]);
  });
  it("delete puts a to-do in the trash; one occurrence is skipped", () => {
    seed([ev({ repeat: "daily" })], [todo()]);
    deleteFromEditor({ type: "todo", item: todo() }, "series");
    expect(useSchedule.getState().trash.map((x) => x.id)).toEqual(["t1"]);
    deleteFromEditor({ type: "event", item: ev({ repeat: "daily" }), day: "2025-03-04" }, "one");
    expect(events()[0].skippedOn).toEqual(["2025-03-04"]);
  });
});

describe("editorTimeText", () => {
  it.each([
    ["repeating overnight", iso("2025-03-03T22:00"), iso("2025-03-04T01:00"), false, true, "每次 22:00–次日 01:00"],
    ["single on one day", iso("2025-03-03T09:00"), iso("2025-03-03T10:00"), false, false, "3月3日 09:00–10:00"],
    ["single over days", iso("2025-03-03T09:00"), iso("2025-03-04T10:00"), false, false, "3月3日 09:00–3月4日 10:00"],
    ["all-day", iso("2025-03-03T00:00"), iso("2025-03-06T00:00"), true, false, "3月3日 – 3月5日 · 没定时刻"],
  ])("%s", (_n, s, e, allDay, rep, want) => {
    expect(editorTimeText(s, e, allDay, rep)).toBe(want);
  });
});
