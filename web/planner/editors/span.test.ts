process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import { END_BEFORE_START, eventSpanOf, spanFieldsOf, todoTimingOf, type SpanFields } from "./span";

const iso = (s: string) => new Date(s).toISOString();
const f = (p: Partial<SpanFields>): SpanFields => ({
  date: "2025-03-03",
  startTime: "",
  endDate: "",
  endTime: "",
  allDay: false,
  ...p,
});

describe("eventSpanOf", () => {
  it.each([
    [
      "22:00 to 01:00 on one date ends the next day",
      f({ startTime: "22:00", endTime: "01:00" }),
      { ok: true, startAt: iso("2025-03-03T22:00"), endAt: iso("2025-03-04T01:00") },
    ],
    [
      "the same with an explicit end date equal to the date is refused",
      f({ startTime: "22:00", endDate: "2025-03-03", endTime: "01:00" }),
      { ok: false, error: END_BEFORE_START },
    ],
    [
      "an end date before the date is refused",
      f({ startTime: "09:00", endDate: "2025-03-02", endTime: "10:00" }),
      { ok: false, error: END_BEFORE_START },
    ],
    [
      "all-day from the 3rd to the 5th ends at the start of the 6th",
      f({ allDay: true, endDate: "2025-03-05" }),
      { ok: true, startAt: iso("2025-03-03T00:00"), endAt: iso("2025-03-06T00:00") },
    ],
    ["all-day without an end date has no end", f({ allDay: true }), { ok: true, startAt: iso("2025-03-03T00:00") }],
    ["no start time starts at 09:00", f({}), { ok: true, startAt: iso("2025-03-03T09:00") }],
    [
      "an end time alone ends on the day",
      f({ startTime: "10:00", endTime: "11:30" }),
      { ok: true, startAt: iso("2025-03-03T10:00"), endAt: iso("2025-03-03T11:30") },
    ],
    [
      "an end date alone ends at the start time of that day",
      f({ startTime: "10:00", endDate: "2025-03-05" }),
      { ok: true, startAt: iso("2025-03-03T10:00"), endAt: iso("2025-03-05T10:00") },
    ],
    [
      "an empty date takes the fallback day",
      f({ date: "", startTime: "08:00" }),
      { ok: true, startAt: iso("2025-04-01T08:00") },
    ],
  ])("%s", (_n, fields, want) => {
    expect(eventSpanOf(fields, "2025-04-01")).toEqual(want);
  });
});

describe("todoTimingOf", () => {
  it.each([
    ["an emptied date clears the due", f({ date: "", startTime: "09:00" }), {}],
    ["a date without time is all-day", f({}), { dueAt: iso("2025-03-03T00:00"), allDay: true }],
    ["a time gives a timed due", f({ startTime: "14:00" }), { dueAt: iso("2025-03-03T14:00") }],
    [
      "start and end times give a length",
      f({ startTime: "14:00", endTime: "15:30" }),
      { dueAt: iso("2025-03-03T14:00"), endAt: iso("2025-03-03T15:30") },
    ],
    [
      "an earlier end time runs into the next day",
      f({ startTime: "23:00", endTime: "01:00" }),
      { dueAt: iso("2025-03-03T23:00"), endAt: iso("2025-03-04T01:00") },
    ],
    [
      "an end date with a time",
      f({ startTime: "09:00", endDate: "2025-03-05", endTime: "18:00" }),
      { dueAt: iso("2025-03-03T09:00"), endAt: iso("2025-03-05T18:00") },
    ],
    [
      "an all-day end date ends after that day",
      f({ endDate: "2025-03-05" }),
      { dueAt: iso("2025-03-03T00:00"), endAt: iso("2025-03-06T00:00"), allDay: true },
    ],
    [
      "an end still before the due moves a day later",
      f({ startTime: "20:00", endDate: "2025-03-03", endTime: "08:00" }),
      { dueAt: iso("2025-03-03T20:00"), endAt: iso("2025-03-04T08:00") },
    ],
  ])("%s", (_n, fields, want) => {
    expect(todoTimingOf(fields)).toEqual(want);
  });
});

describe("spanFieldsOf", () => {
  it.each([
    [
      "same-day span keeps the end date empty",
      iso("2025-03-03T09:00"),
      iso("2025-03-03T10:00"),
      false,
      f({ startTime: "09:00", endTime: "10:00" }),
    ],
    [
      "overnight span shows its end date",
      iso("2025-03-03T22:00"),
      iso("2025-03-04T01:00"),
      false,
      f({ startTime: "22:00", endDate: "2025-03-04", endTime: "01:00" }),
    ],
    [
      "all-day span shows its last day",
      iso("2025-03-03T00:00"),
      iso("2025-03-06T00:00"),
      true,
      f({ allDay: true, endDate: "2025-03-05" }),
    ],
    ["nothing gives empty fields", undefined, undefined, false, f({ date: "" })],
  ])("%s", (_n, s, e, allDay, want) => {
    expect(spanFieldsOf(s, e, allDay)).toEqual(want);
  });
  it("fields read back into the same span", () => {
    const fields = spanFieldsOf(iso("2025-03-03T22:00"), iso("2025-03-04T01:00"), false);
    expect(eventSpanOf(fields, "2025-03-03")).toEqual({
      ok: true,
      startAt: iso("2025-03-03T22:00"),
      endAt: iso("2025-03-04T01:00"),
    });
  });
});
