// The item editor's form: its first values for a scope, and what saving writes.
import { dayjs, dayKey, formatSpan } from "../dates";
import type { Priority, RepeatCustom, RepeatKind, ScheduleEvent, Todo } from "../records";
import { isRepeating, occurrencesOn } from "../recurrence";
import { defaultLeadMin } from "../registries";
import { toastWithUndo } from "../scheduleKit";
import { ports } from "../ports";
import { useSchedule } from "../scheduleStore";
import { checkedEventUrl } from "./links";
import { eventSpanOf, spanFieldsOf, todoTimingOf, type SpanFields } from "./span";

export type EditorTarget =
  { type: "event"; item: ScheduleEvent; day?: string } | { type: "todo"; item: Todo; day?: string };

export type Scope = "one" | "series";

export interface EditorFields extends SpanFields {
  title: string;
  location: string;
  url: string;
  lead: number;
  repeat: RepeatKind;
  repeatCustom?: RepeatCustom;
  priority: Priority;
  note: string;
}

/** The occurrence an existing repeating event was opened on, when that day has one. */
export function openedOccurrence(t: EditorTarget): { startAt: string; endAt?: string } | null {
  if (t.type !== "event" || !t.day || !isRepeating(t.item) || t.item.id === "new") return null;
  return occurrencesOn([t.item], t.day)[0] ?? null;
}

export function initialScope(t: EditorTarget): Scope {
  return openedOccurrence(t) ? "one" : "series";
}

export function initialFields(t: EditorTarget, scope: Scope): EditorFields {
  const occ = scope === "one" ? openedOccurrence(t) : null;
  if (t.type === "event") {
    const e = t.item;
    const span = spanFieldsOf(occ?.startAt ?? e.startAt, occ ? occ.endAt : e.endAt, !!e.allDay);
    return {
      ...span,
      title: e.title,
      location: e.location ?? "",
      url: e.url ?? "",
      lead: e.remindBeforeMin ?? defaultLeadMin(),
      repeat: e.repeat,
      repeatCustom: e.repeatCustom,
      priority: "mid",
      note: e.note ?? "",
    };
  }
  const td = t.item;
  const span = spanFieldsOf(td.dueAt, td.endAt, !!td.allDay);
  return {
    ...span,
    title: td.title,
    location: "",
    url: "",
    lead: 0,
    repeat: "none",
    priority: td.priority,
    note: td.note ?? "",
  };
}

/** The time text of the editor's toasts. */
export function editorTimeText(
  startAt: string,
  endAt: string | undefined,
  allDay: boolean,
  repeating: boolean,
): string {
  const s = dayjs(startAt);
  const e = endAt ? dayjs(endAt) : undefined;
  if (repeating && !allDay)
    return "每次 " + s.format("HH:mm") + (e ? "–" + (dayKey(e) > dayKey(s) ? "次日 " : "") + e.format("HH:mm") : "");
  if (allDay) return formatSpan(startAt, endAt, true);
  return (
    s.format("M月D日 HH:mm") + (e ? "–" + (e.isSame(s, "day") ? e.format("HH:mm") : e.format("M月D日 HH:mm")) : "")
  );
}

const ms = (t: string | undefined) => (t ? new Date(t).getTime() : NaN);
const sameInstant = (a: string | undefined, b: string | undefined) => (!a && !b) || ms(a) === ms(b);
const sameText = (a: unknown, b: unknown) => (a ?? "") === (b ?? "");
const json = (v: unknown) => JSON.stringify(v ?? null);

export type SaveResult = { ok: true } | { ok: false; error: string };

/** Writes the form; answers the refusal to show when the span is impossible. */
export function saveEditor(t: EditorTarget, f: EditorFields, scope: Scope, isNew: boolean): SaveResult {
  const s = useSchedule.getState();
  const today = dayKey(Date.now());
  if (t.type === "todo") {
    const timing = todoTimingOf(f);
    if (isNew) {
      s.addDraft(
        {
          kind: "todo",
          title: f.title.trim() || "新待办",
          dueAt: timing.dueAt,
          endAt: timing.endAt,
          allDay: timing.allDay,
          priority: f.priority,
          note: f.note.trim() || undefined,
        },
        { kind: "manual", at: new Date().toISOString() },
      );
      return { ok: true };
    }
    s.updateTodo(t.item.id, {
      title: f.title.trim() || t.item.title,
      dueAt: timing.dueAt,
      endAt: timing.endAt,
      allDay: timing.allDay,
      priority: f.priority,
      note: f.note.trim() || undefined,
    });
    return { ok: true };
  }
  const ev = t.item;
  const span = eventSpanOf(f, f.date || (isNew ? today : dayKey(ev.startAt)));
  if (!span.ok) return span;
  const title = f.title.trim() || (isNew ? "新日程" : ev.title);
  const url = checkedEventUrl(f.url);
  const location = f.location.trim() || undefined;
  const note = f.note.trim() || undefined;
  const allDay = f.allDay ? true : undefined;
  if (isNew) {
    const id = s.addDraft(
      {
        kind: "event",
        title,
        startAt: span.startAt,
        endAt: span.endAt,
        allDay: f.allDay,
        location,
        remindBeforeMin: f.lead,
        repeat: f.repeat,
        repeatCustom: f.repeat === "custom" ? f.repeatCustom : undefined,
        url,
        note,
      },
      { kind: "manual", at: new Date().toISOString() },
    );
    toastWithUndo(
      "已加:" + title + "  " + editorTimeText(span.startAt, span.endAt, f.allDay, f.repeat !== "none"),
      () => !!useSchedule.getState().events.find((e) => e.id === id),
      () => void useSchedule.getState().undoCreateEvent(id),
      { ttl: 8_000 },
    );
    return { ok: true };
  }
  if (scope === "one") {
    const occ = openedOccurrence(t);
    const day = t.day!;
    const patch: Partial<ScheduleEvent> = {
      title,
      startAt: span.startAt,
      endAt: span.endAt,
      location,
      url,
      remindBeforeMin: f.lead,
      note,
    };
    if (!!ev.allDay !== f.allDay) patch.allDay = allDay;
    const same =
      sameText(title, ev.title) &&
      sameInstant(span.startAt, occ?.startAt) &&
      sameInstant(span.endAt, occ?.endAt) &&
      !!ev.allDay === f.allDay &&
      sameText(location, ev.location) &&
      sameText(url, ev.url) &&
      f.lead === ev.remindBeforeMin &&
      sameText(note, ev.note);
    if (same) return { ok: true };
    if (!s.detachOccurrence(ev.id, day, patch)) {
      ports().pushToast({ text: dayjs(day).format("M月D日") + " 那一次已经不在系列里了,什么都没改", icon: "bell" });
    }
    return { ok: true };
  }
  const patch: Partial<ScheduleEvent> = {
    title,
    startAt: span.startAt,
    endAt: span.endAt,
    allDay,
    location,
    url,
    remindBeforeMin: f.lead,
    note,
    repeat: f.repeat,
    repeatCustom: f.repeat === "custom" ? f.repeatCustom : undefined,
  };
  const old: Partial<ScheduleEvent> = {};
  for (const k of Object.keys(patch) as (keyof ScheduleEvent)[]) {
    const changed =
      k === "startAt" || k === "endAt"
        ? !sameInstant(patch[k] as string, ev[k] as string)
        : json(patch[k]) !== json(ev[k]);
    if (changed) (old as Record<string, unknown>)[k] = ev[k];
  }
  const keys = Object.keys(old) as (keyof ScheduleEvent)[];
  if (!keys.length) return { ok: true };
  const changes = Object.fromEntries(keys.map((k) => [k, patch[k]])) as Partial<ScheduleEvent>;
  s.updateEvent(ev.id, changes);
  const after = useSchedule.getState().events.find((e) => e.id === ev.id)!;
  const repeating = isRepeating(after);
  toastWithUndo(
    "已改:" +
      title +
      (repeating ? "(整个系列)" : "") +
      "  " +
      editorTimeText(after.startAt, after.endAt, !!after.allDay, repeating),
    () => {
      const cur = useSchedule.getState().events.find((e) => e.id === ev.id);
      return !!cur && keys.every((k) => json(cur[k]) === json(after[k]));
    },
    () => void useSchedule.getState().updateEvent(ev.id, old),
    { ttl: 8_000 },
  );
  return { ok: true };
}

/** Deleting from the editor: one occurrence is skipped, an event deleted, a to-do put in the trash. */
export function deleteFromEditor(t: EditorTarget, scope: Scope): void {
  const s = useSchedule.getState();
  if (t.type === "todo") return void s.deleteTodo(t.item.id);
  if (scope === "one" && t.day) return s.skipOccurrence(t.item.id, t.day);
  s.deleteEvent(t.item.id);
}
