// The "today" view: one pane of the schedule (list, timeline, calendar) at a scale around the
// anchor day, with the detail column beside it by window width.
import { ChevronLeft, ChevronRight, Plus } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useSchedule } from "../scheduleStore";
import { useSelection } from "../selection";
import {
  CHAT_FIRST_DEFAULT,
  CHAT_WIDTH_KEY,
  DETAIL_DEFAULT,
  DETAIL_MIN,
  DETAIL_WIDTH_KEY,
  NO_WINDOW_WIDTH,
  plannerLayout,
  readWidth,
  splitDetail,
  writeWidth,
  type Pane,
  type Scale,
} from "./layout";
import { DetailIdlePanel } from "./DetailIdlePanel";
import { modalOpen } from "./keys";
import { TodoListWorkspace } from "./list/TodoListWorkspace";
import { defaultNewEventStart, newEventDraft } from "./newEvent";
import { PLANNER_SLOTS, type ItemEditorProps, type ItemMenuProps, type ItemSelection } from "./slots";
import { clearSearchTarget, usePane, useSearchTarget, useWeekStart } from "./sources";
import { Splitter } from "./Splitter";
import { useNowTick } from "./useNowTick";
import { NAV_LABELS, periodHoldsToday, periodLabel } from "./viewLabels";
import "./today.css";

const PANES: [Pane, string][] = [
  ["list", "清单"],
  ["line", "时间线"],
  ["cal", "日历"],
];
const SCALES: [Scale, string][] = [
  ["day", "日"],
  ["week", "周"],
  ["month", "月"],
];

function windowWidth(): number {
  return typeof window === "undefined" ? NO_WINDOW_WIDTH : window.innerWidth;
}

function useWindowWidth(): number {
  const [w, setW] = useState(windowWidth);
  useEffect(() => {
    const on = () => setW(windowWidth());
    window.addEventListener("resize", on);
    return () => window.removeEventListener("resize", on);
  }, []);
  return w;
}

function asSelection(sel: { kind: string; id: string; day?: string } | null): ItemSelection | null {
  if (!sel) return null;
  if (sel.kind === "todo") return { kind: "todo", id: sel.id };
  if (sel.kind === "event" && sel.day) return { kind: "event", id: sel.id, day: sel.day };
  return null;
}

export function TodayWorkspace({ phonePick = false }: { phonePick?: boolean }) {
  const [pane, setPane] = usePane();
  const view = useSchedule((s) => s.view);
  const anchor = useSchedule((s) => s.anchor);
  const scale: Scale = view === "list" ? "day" : view;
  const rawSel = useSelection((s) => s.sel);
  const picked = useSelection((s) => s.picked);
  const selected = asSelection(rawSel);
  const weekStart = useWeekStart();
  const searchTarget = useSearchTarget();
  const now = useNowTick();
  const width = useWindowWidth();
  const [storedDetail, setStoredDetail] = useState(() => readWidth(DETAIL_WIDTH_KEY, DETAIL_DEFAULT));
  const [storedChat] = useState(() => readWidth(CHAT_WIDTH_KEY, CHAT_FIRST_DEFAULT));
  const [menu, setMenu] = useState<Omit<ItemMenuProps, "onClose"> | null>(null);
  const [editor, setEditor] = useState<Omit<ItemEditorProps, "onClose"> | null>(null);
  const layout = plannerLayout({
    width,
    storedDetail,
    storedChat,
    chatOverride: null,
    selected: !!selected,
    pane,
    scale,
  });
  // The chat column is the shell's; its rule of width is the same, so the detail leaves it room.
  const chatShown = layout.chatOpen;
  const select = useCallback((sel: ItemSelection | null) => useSelection.getState().selectOne(sel), []);

  // Escape clears the selection unless a dialog is open.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      if (useSelection.getState().sel && !modalOpen()) useSelection.getState().clear();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // Leaving the list pane clears the selection, also when the view goes away.
  const wasList = useRef(pane === "list");
  useEffect(() => {
    if (wasList.current && pane !== "list") useSelection.getState().clear();
    wasList.current = pane === "list";
  }, [pane]);
  useEffect(
    () => () => {
      if (wasList.current) useSelection.getState().clear();
    },
    [],
  );

  useEffect(() => {
    if (!searchTarget) return;
    if (searchTarget.kind === "todo") select({ kind: "todo", id: searchTarget.id });
    else if (searchTarget.kind === "event" && searchTarget.day)
      select({ kind: "event", id: searchTarget.id, day: searchTarget.day });
    else return;
    clearSearchTarget(searchTarget);
  }, [searchTarget, select]);

  const setDetail = (w: number) => {
    setStoredDetail(w);
    writeWidth(DETAIL_WIDTH_KEY, w);
  };

  const onContext = useCallback(
    (id: string, x: number, y: number) => {
      const many = picked.length >= 2 && picked.includes(id);
      setMenu({ target: many ? { kind: "picked" } : { kind: "todo", id }, x, y });
    },
    [picked],
  );

  const onDay = useCallback((day: string, toDay?: boolean) => {
    useSchedule.getState().setAnchor(day);
    if (toDay) useSchedule.getState().setView("day");
  }, []);

  const pageDetail = layout.mode === "page" && !!selected;
  const nav = NAV_LABELS[scale];
  const current = periodHoldsToday(anchor, scale, now, weekStart);
  const Detail = PLANNER_SLOTS.detail;
  const Menu = PLANNER_SLOTS.itemMenu;
  const Editor = PLANNER_SLOTS.itemEditor;
  const PaneView = pane === "line" ? PLANNER_SLOTS.timeline : pane === "cal" ? PLANNER_SLOTS.calendar : null;

  const editSelected = () => {
    const s = useSchedule.getState();
    if (selected?.kind === "event") {
      const item = s.events.find((e) => e.id === selected.id);
      if (item) setEditor({ target: { type: "event", item, day: selected.day } });
    } else if (selected?.kind === "todo") {
      const item = s.todos.find((t) => t.id === selected.id) ?? s.trash.find((t) => t.id === selected.id);
      if (item) setEditor({ target: { type: "todo", item } });
    }
  };
  const repeatMenu = (button: HTMLElement) => {
    if (selected?.kind !== "todo") return;
    const r = button.getBoundingClientRect();
    setMenu({
      target: { kind: "todo", id: selected.id },
      x: r.left,
      y: r.bottom,
      editRepeat: true,
      keyboardOpener: button,
    });
  };
  const detailBody =
    selected && Detail ? (
      <Detail
        selected={selected}
        onClose={() => select(null)}
        onSelect={select}
        onEdit={editSelected}
        onRepeat={repeatMenu}
      />
    ) : selected ? (
      <div className="det" />
    ) : (
      <DetailIdlePanel onSelect={select} />
    );

  return (
    <div className={"today-ws mode-" + layout.mode} data-testid="today-workspace" data-layout={layout.mode}>
      <div className="today-content">
        {pageDetail ? (
          <div className="workspace-page-detail" data-testid="detail-page">
            {detailBody}
          </div>
        ) : (
          <>
            <header className="hdr today-hdr">
              <div className="seg3" role="group" aria-label="视图">
                {PANES.map(([p, label]) => (
                  <button
                    key={p}
                    type="button"
                    className={pane === p ? "on" : ""}
                    aria-pressed={pane === p}
                    onClick={() => setPane(p)}
                  >
                    {label}
                  </button>
                ))}
              </div>
              {pane === "list" ? (
                <div className="hdr-t">全部</div>
              ) : (
                <>
                  <div className="nav3">
                    <button
                      type="button"
                      className="ic-b"
                      aria-label={nav[0]}
                      title={nav[0]}
                      onClick={() => useSchedule.getState().shiftAnchor(-1)}
                    >
                      <ChevronLeft size={16} aria-hidden="true" />
                    </button>
                    <button
                      type="button"
                      className={current ? "on" : ""}
                      aria-current={current ? "date" : undefined}
                      onClick={() => useSchedule.getState().shiftAnchor(0)}
                    >
                      {nav[1]}
                    </button>
                    <button
                      type="button"
                      className="ic-b"
                      aria-label={nav[2]}
                      title={nav[2]}
                      onClick={() => useSchedule.getState().shiftAnchor(1)}
                    >
                      <ChevronRight size={16} aria-hidden="true" />
                    </button>
                  </div>
                  <div className="hdr-t period" aria-live="polite" data-testid="period-label">
                    {periodLabel(anchor, scale, now, weekStart)}
                  </div>
                  <div className="views" role="group" aria-label="时间尺度">
                    {SCALES.map(([s, label]) => (
                      <button
                        key={s}
                        type="button"
                        className={scale === s ? "on" : ""}
                        aria-pressed={scale === s}
                        onClick={() => useSchedule.getState().setView(s)}
                      >
                        {label}
                      </button>
                    ))}
                  </div>
                </>
              )}
            </header>
            <div className="schedule-content" data-pane={pane}>
              {pane === "list" ? (
                <TodoListWorkspace
                  onOpen={(id) => select({ kind: "todo", id })}
                  onContext={onContext}
                  selectedId={selected?.kind === "todo" ? selected.id : null}
                  phonePick={phonePick}
                />
              ) : PaneView ? (
                <PaneView
                  anchor={anchor}
                  scale={scale}
                  selected={selected}
                  onOpen={select}
                  onDay={onDay}
                  onCreate={(start, end) =>
                    setEditor({ target: { type: "event", item: { ...newEventDraft(start), endAt: end } }, isNew: true })
                  }
                  onContext={(target, x, y) => setMenu({ target, x, y })}
                />
              ) : (
                <div className={"pane-empty pane-" + pane} data-testid={"pane-" + pane} />
              )}
            </div>
            {Editor && pane !== "list" ? (
              <button
                type="button"
                className="fab today-fab"
                aria-label="新建日程"
                title="新建日程"
                onClick={() =>
                  setEditor({
                    target: { type: "event", item: newEventDraft(defaultNewEventStart(anchor, Date.now())) },
                    isNew: true,
                  })
                }
              >
                <Plus size={22} aria-hidden="true" />
              </button>
            ) : null}
          </>
        )}
      </div>
      {layout.mode === "overlay" && selected ? (
        <aside
          className="workspace-detail floating"
          style={{ width: layout.detailShown ? layout.detail : Math.max(DETAIL_MIN, Math.min(storedDetail, 560)) }}
          data-testid="detail-float"
        >
          {detailBody}
        </aside>
      ) : null}
      {layout.detailShown ? (
        <>
          <Splitter
            label="调整详情栏宽度"
            min={DETAIL_MIN}
            max={layout.detailMax}
            value={layout.detail}
            onDelta={(d) => setDetail(splitDetail(storedDetail, d, width, chatShown ? layout.chat : 0))}
          />
          <aside className="workspace-detail" style={{ width: layout.detail }} data-testid="detail-column">
            {detailBody}
          </aside>
        </>
      ) : null}
      {Menu && menu ? <Menu key={JSON.stringify(menu.target)} {...menu} onClose={() => setMenu(null)} /> : null}
      {Editor && editor ? <Editor {...editor} onClose={() => setEditor(null)} /> : null}
    </div>
  );
}
