// Event actions of the schedule store.
import { dayKey, dayjs } from "./dates";
import type { ScheduleEvent } from "./records";
import { detachedEdits, isDoneOn, isRepeating, movedOutOf, occurrenceDoneKey, occurrencesOn, DETACH_COPIED } from "./recurrence";
import {
  commit, hm, md, mdhm, orderEvent, q, replaceById, undoToasts,
  type ScheduleData, type StoreApi,
} from "./scheduleKit";
import { useSelection } from "./selection";
import { mergeRecord } from "./todos";

export type DetachAnswer = "gone" | "done" | "no-series";

export interface EventActions {
  updateEvent(id: string, patch: Partial<ScheduleEvent>): boolean;
  moveEvent(id: string, start: string): void;
  toggleEventDone(id: string, day: string): void;
  skipOccurrence(id: string, day: string): void;
  detachOccurrence(id: string, day: string, patch?: Partial<ScheduleEvent>, options?: { silent?: boolean }): string | null;
  undoDetach(id: string): DetachAnswer;
  rejoinOccurrence(id: string): DetachAnswer;
  deleteEvent(id: string, options?: { silent?: boolean }): ScheduleEvent[];
  undoCreateEvent(id: string): ScheduleEvent | null;
  restoreEventExact(event: ScheduleEvent): void;
}

const ms = (t: string | undefined) => (t ? new Date(t).getTime() : NaN);
const sameTime = (a: string | undefined, b: string | undefined) => (!a && !b) || ms(a) === ms(b);

function normalizeEvent(ev: ScheduleEvent): ScheduleEvent {
  const out = { ...ev };
  if (out.allDay) out.startAt = dayjs(out.startAt).startOf("day").toISOString();
  else delete out.allDay;
  return out;
}

function withoutDay(list: string[] | undefined, day: string): string[] | undefined {
  const next = (list ?? []).filter((d) => d !== day);
  return next.length ? next : undefined;
}

export function eventActions<S extends ScheduleData & EventActions>(api: StoreApi<S>): EventActions {
  const { toastWithUndo } = undoToasts(api.ports);
  const find = (id: string) => api.get().events.find((e) => e.id === id);
  const patchEvent = (id: string, fn: (e: ScheduleEvent) => ScheduleEvent) =>
    commit(api, { events: replaceById(api.get().events, id, fn) });

  const actions: EventActions = {
    updateEvent(id, patch) {
      const ev = find(id);
      if (!ev) {
        console.warn("[schedule] updateEvent:找不到日程 " + id + " —— 这一次写入什么都没做");
        return false;
      }
      let next = normalizeEvent(mergeRecord(ev, patch));
      if ("startAt" in patch && !("doneOn" in patch) && !isRepeating(ev) && !isRepeating(next) && ev.doneOn) {
        const from = dayKey(ev.startAt);
        const to = dayKey(next.startAt);
        if (from !== to && ev.doneOn.includes(from)) {
          next = { ...next, doneOn: [...new Set(ev.doneOn.map((d) => (d === from ? to : d)))] };
        }
      }
      patchEvent(id, () => next);
      return true;
    },

    moveEvent(id, start) {
      const ev = find(id);
      if (!ev || sameTime(ev.startAt, start)) return;
      const startAt = new Date(start).toISOString();
      const endAt = ev.endAt ? new Date(ms(ev.endAt) + ms(startAt) - ms(ev.startAt)).toISOString() : undefined;
      actions.updateEvent(id, { startAt, endAt });
      const moved = find(id)!;
      toastWithUndo(
        q(ev.title) + "已移到 " + dayjs(moved.startAt).format("M月D日(ddd)HH:mm"),
        () => {
          const cur = find(id);
          return !!cur && cur.startAt === moved.startAt && cur.endAt === moved.endAt;
        },
        () => void actions.updateEvent(id, { startAt: ev.startAt, endAt: ev.endAt }),
      );
    },

    toggleEventDone(id, day) {
      const ev = find(id);
      if (!ev) return;
      const key = occurrenceDoneKey(ev, day);
      const was = isDoneOn(ev, day);
      const doneOn = was ? withoutDay(ev.doneOn, key) : [...(ev.doneOn ?? []), key];
      patchEvent(id, (e) => mergeRecord(e, { doneOn }));
      if (was) return;
      toastWithUndo(
        "已完成" + q(find(id)?.title ?? "这条日程"),
        () => !!find(id)?.doneOn?.includes(key),
        () => patchEvent(id, (e) => mergeRecord(e, { doneOn: withoutDay(e.doneOn, key) })),
      );
    },

    skipOccurrence(id, day) {
      const ev = find(id);
      const key = dayKey(day);
      if (!ev || ev.skippedOn?.includes(key)) return;
      patchEvent(id, (e) => ({ ...e, skippedOn: [...(e.skippedOn ?? []), key] }));
      toastWithUndo(
        "已跳过 " + md(day) + " 的" + q(ev.title),
        () => !!find(id)?.skippedOn?.includes(key),
        () => patchEvent(id, (e) => mergeRecord(e, { skippedOn: withoutDay(e.skippedOn, key) })),
      );
    },

    detachOccurrence(id, day, patch = {}, options = {}) {
      const series = find(id);
      if (!series || !isRepeating(series)) return null;
      const key = dayKey(day);
      const occ = occurrencesOn([series], key)[0];
      if (!occ) return null;
      const copy: Record<string, unknown> = {};
      for (const f of DETACH_COPIED) if (series[f] !== undefined) copy[f] = structuredClone(series[f]);
      Object.assign(copy, { id: api.nextId(), title: series.title, remindBeforeMin: series.remindBeforeMin, startAt: occ.startAt });
      if (occ.endAt) copy.endAt = occ.endAt;
      Object.assign(copy, patch, {
        repeat: "none",
        movedFrom: { seriesId: id, day: key },
        activity: [{ at: new Date().toISOString(), text: "从重复日程" + q(series.title) + "的 " + md(key) + " 那一次挪出来" }],
      });
      delete copy.repeatCustom;
      let ev = normalizeEvent(copy as unknown as ScheduleEvent);
      if (isDoneOn(series, key)) ev = { ...ev, doneOn: [dayKey(ev.startAt)] };
      ev = orderEvent(ev);
      commit(api, {
        events: [...replaceById(api.get().events, id, (e) => ({ ...e, skippedOn: [...(e.skippedOn ?? []), key] })), ev],
      });
      const sel = useSelection.getState().sel;
      if (sel?.kind === "event" && sel.id === id && sel.day === key) {
        useSelection.getState().selectOne({ kind: "event", id: ev.id, day: dayKey(ev.startAt) });
      }
      if (!options.silent) {
        const when = ev.allDay ? md(ev.startAt) + " 全天" : mdhm(ev.startAt) + (ev.endAt ? "–" + hm(ev.endAt) : "");
        toastWithUndo(
          "只挪了 " + md(key) + " 那一次" + q(series.title) + "→ " + when + " —— 系列没动",
          () => !!find(ev.id),
          () => actions.undoDetach(ev.id) !== "gone",
        );
      }
      return ev.id;
    },

    undoDetach(id) {
      const copy = find(id);
      if (!copy?.movedFrom) return "gone";
      const { seriesId, day } = copy.movedFrom;
      api.registries.forgetId(id);
      const series = find(seriesId);
      if (series) api.registries.markOccurrenceBack(seriesId, day);
      const events = api
        .get()
        .events.filter((e) => e.id !== id)
        .map((e) => (e.id === seriesId ? mergeRecord(e, { skippedOn: withoutDay(e.skippedOn, day) }) : e));
      commit(api, { events });
      const sel = useSelection.getState().sel;
      if (sel?.kind === "event" && sel.id === id) {
        useSelection.getState().selectOne(series ? { kind: "event", id: seriesId, day } : null);
      }
      return series ? "done" : "no-series";
    },

    rejoinOccurrence(id) {
      const copy = find(id);
      if (!copy?.movedFrom) return "gone";
      const { seriesId, day } = copy.movedFrom;
      const series = find(seriesId);
      const labels = series ? detachedEdits(copy, series) : [];
      const answer = actions.undoDetach(id);
      const text =
        answer === "done"
          ? q(copy.title) + md(day) + " 那一次放回系列了" + (labels.length ? ";那一次单独改过的" + labels.join("、") + "没有带回来" : "")
          : "那条单次撤掉了;它原来的那个系列已经不在,那一天放不回去";
      toastWithUndo(
        text,
        () => !find(id),
        () => {
          api.registries.rememberId(id);
          api.registries.markOccurrenceBack(id, dayKey(copy.startAt));
          const events = api
            .get()
            .events.map((e) => (e.id === seriesId && !e.skippedOn?.includes(day) ? { ...e, skippedOn: [...(e.skippedOn ?? []), day] } : e));
          commit(api, { events: [...events, copy] });
        },
      );
      return answer;
    },

    deleteEvent(id, options = {}) {
      const ev = find(id);
      if (!ev) return [];
      const removed = [ev, ...movedOutOf(api.get().events, id)];
      const gone = new Set(removed.map((e) => e.id));
      commit(api, { events: api.get().events.filter((e) => !gone.has(e.id)) });
      if (!options.silent) {
        const n = removed.length - 1;
        const absent = () => removed.filter((e) => !find(e.id));
        toastWithUndo(
          "已删除" + q(ev.title) + (n > 0 ? ",连同挪出来的 " + n + " 次" : ""),
          () => absent().length > 0,
          () => commit(api, { events: [...api.get().events, ...absent()] }),
          { redo: () => actions.deleteEvent(id, { silent: true }) },
        );
      }
      return removed;
    },

    undoCreateEvent(id) {
      const ev = find(id);
      if (!ev) {
        console.warn("[schedule] undoCreateEvent: 找不到日程 " + id + " —— 这一次什么都没做");
        return null;
      }
      api.registries.forgetId(id);
      commit(api, { events: api.get().events.filter((e) => e.id !== id) });
      return ev;
    },

    restoreEventExact(event) {
      api.registries.rememberId(event.id);
      if (find(event.id)) return;
      commit(api, { events: [...api.get().events, event] });
    },
  };
  return actions;
}

