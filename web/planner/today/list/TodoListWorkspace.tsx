// The 清单 pane: six buckets with one level of subtasks, bucket tabs and tag filters, quick add,
// hand or time order, picking with bulk actions, and drag and drop of rows.
import {
  Archive,
  CircleDot,
  Clock,
  Hourglass,
  Inbox,
  Layers,
  SlidersHorizontal,
  Trash2,
  CheckCircle2,
} from "lucide-react";
import { Fragment, useCallback, useEffect, useMemo, useRef, useState, type ComponentType } from "react";
import { mergeTagLists } from "../../dates";
import type { Bucket } from "../../records";
import { useSchedule } from "../../scheduleStore";
import { useSelection } from "../../selection";
import { BUCKET_LABEL, indexTodos, nestPlan, shownParentOf, todoBucketOf } from "../../todos";
import { bulkDelete } from "../bulk";
import {
  ARCHIVE_BUCKETS,
  BUCKETS,
  COLLAPSED_KEY,
  arrowMode,
  arrowTarget,
  buildList,
  emptyText,
  parseCollapsed,
  progressOf,
  visibleOrder,
  type BucketFilter,
  type Collapsed,
  type SortMode,
} from "../buckets";
import { useTodoDrag } from "../drag/dragState";
import type { DropTarget } from "../drag/hitTest";
import { addTagByDrop, addTagByDropMany } from "../drag/tagDrop";
import type { RowBatch } from "../drag/useRowDrag";
import { PLANNER_SLOTS } from "../slots";
import { saveListTags, useListTags } from "../sources";
import { onTagsChanged, openTagCounts } from "../tags";
import { TagManager } from "../tagsui/TagManager";
import { useNowTick } from "../useNowTick";
import { BucketHeader, EmptyTrashButton, PickBar, TodoQuickAdd } from "./parts";
import { isComposing, modalOpen } from "../keys";
import { rowPlaces, scrollIntoRow, settleRows } from "./settle";
import { TodoRow } from "./TodoRow";
import "../today.css";

const BUCKET_ICON: Record<Bucket, ComponentType<{ size?: number; className?: string }>> = {
  open: Inbox,
  waiting: Hourglass,
  doing: CircleDot,
  done: CheckCircle2,
  abandoned: Archive,
  trash: Trash2,
};

export interface TodoListWorkspaceProps {
  onOpen(id: string): void;
  onTime?(id: string): void;
  onContext?(id: string, x: number, y: number): void;
  selectedId?: string | null;
  phonePick?: boolean;
  initialFilter?: BucketFilter;
}

function readCollapsed(): Collapsed {
  try {
    return parseCollapsed(localStorage.getItem(COLLAPSED_KEY));
  } catch {
    return parseCollapsed(null);
  }
}

function isEditable(el: Element | null): boolean {
  if (!el) return false;
  return el.tagName === "INPUT" || el.tagName === "TEXTAREA" || (el as HTMLElement).isContentEditable === true;
}

export function TodoListWorkspace({
  onOpen,
  onTime,
  onContext,
  selectedId = null,
  phonePick = false,
  initialFilter = "open",
}: TodoListWorkspaceProps) {
  const todos = useSchedule((s) => s.todos);
  const trash = useSchedule((s) => s.trash);
  const events = useSchedule((s) => s.events);
  const hydrated = useSchedule((s) => s.hydrated);
  const picked = useSelection((s) => s.picked);
  const cursor = useSelection((s) => s.cursor);
  const { listTags, prefsHydrated } = useListTags();
  const drag = useTodoDrag();
  const now = useNowTick();
  const [filter, setFilter] = useState<BucketFilter>(initialFilter);
  const [tag, setTag] = useState<string | null>(null);
  const [sort, setSort] = useState<SortMode>("hand");
  const [collapsed, setCollapsed] = useState<Collapsed>(readCollapsed);
  const [panelOpen, setPanelOpen] = useState(false);
  const [timeOpen, setTimeOpen] = useState<{ id: string; chip: HTMLElement } | null>(null);
  const [priorityOpen, setPriorityOpen] = useState<{ id: string; button: HTMLElement } | null>(null);
  const panelByDrag = useRef(false);
  const tabsRef = useRef<HTMLElement>(null);
  const droppedOn = useRef<Bucket | null>(null);
  const placesBefore = useRef<Map<string, DOMRect>>(new Map());

  const allTags = useMemo(
    () => mergeTagLists(listTags, [...todos, ...trash, ...events]),
    [listTags, todos, trash, events],
  );
  const tagCounts = useMemo(() => openTagCounts(todos), [todos]);
  const list = useMemo(() => buildList({ todos, trash, filter, tag, sort }), [todos, trash, filter, tag, sort]);
  const hovered = drag.active && drag.zone?.startsWith("b:") ? (drag.zone.slice(2) as Bucket) : null;
  const order = useMemo(() => visibleOrder(list, collapsed, hovered), [list, collapsed, hovered]);
  const orderRef = useRef(order);
  orderRef.current = order;
  const progress = progressOf(list, todos.length);
  const pickedSet = useMemo(() => new Set(picked), [picked]);

  // The saved tag list follows every tag in use.
  useEffect(() => {
    if (!prefsHydrated || !hydrated) return;
    if (allTags.length !== listTags.length || allTags.some((t, i) => t !== listTags[i])) saveListTags(allTags);
  }, [prefsHydrated, hydrated, allTags, listTags]);

  useEffect(() => onTagsChanged((old, next) => setTag((cur) => (cur === old ? next : cur))), []);

  // The filter panel opened by a drag hovering its toggle closes again when the drag ends.
  useEffect(() => {
    if (drag.active && drag.zone === "filters" && !panelOpen) {
      panelByDrag.current = true;
      setPanelOpen(true);
    }
    if (!drag.active && panelByDrag.current) {
      panelByDrag.current = false;
      setPanelOpen(false);
    }
  }, [drag.active, drag.zone, panelOpen]);

  const writeCollapsed = (next: Collapsed) => {
    setCollapsed(next);
    try {
      localStorage.setItem(COLLAPSED_KEY, JSON.stringify(next));
    } catch {
      /* kept for this view only */
    }
  };
  const toggleBucket = (b: Bucket) => {
    const folding = !collapsed[b];
    writeCollapsed({ ...collapsed, [b]: folding || undefined });
    if (folding) {
      const group = list.groups.find((g) => g.key === b);
      if (group) useSelection.getState().drop(group.rows.map((r) => r.todo.id));
    }
  };

  const chooseBucket = (b: BucketFilter) => {
    setFilter(b);
    setTag(null);
    setPanelOpen(false);
    useSelection.getState().clear();
  };
  const chooseTag = (t: string) => {
    setTag(t);
    setFilter("all");
    setPanelOpen(false);
    useSelection.getState().clear();
  };

  // Window keys: Escape, Delete, arrows; not while typing.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || isEditable(document.activeElement)) return;
      const sel = useSelection.getState();
      if (e.key === "Escape") {
        if ((sel.picked.length || sel.cursor) && !modalOpen()) sel.clear();
        return;
      }
      if (e.key === "Delete") {
        if (sel.picked.length && !modalOpen()) {
          e.preventDefault();
          bulkDelete();
        }
        return;
      }
      if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
      if (modalOpen()) return;
      const next = arrowTarget(orderRef.current, sel.cursor, e.key);
      if (!next) return;
      e.preventDefault();
      const mode = arrowMode(e);
      if (mode === "range") {
        sel.rangeTo(orderRef.current, next);
        sel.moveCursor(next, "keep");
      } else sel.moveCursor(next, mode === "cursor" ? "keep" : "plain");
      document.getElementById("workspace-hit-todo-" + next)?.scrollIntoView?.({ block: "nearest" });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const onRowClick = useCallback(
    (id: string, e: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }) => {
      const sel = useSelection.getState();
      if (e.ctrlKey || e.metaKey) sel.toggle(id);
      else if (e.shiftKey) sel.rangeTo(orderRef.current, id);
      else if (phonePick && sel.picked.length) sel.toggle(id);
      else onOpen(id);
    },
    [onOpen, phonePick],
  );
  const onLongPick = useCallback((id: string) => {
    if (useSelection.getState().picked.length === 0) useSelection.getState().toggle(id);
  }, []);

  const batch = useCallback((id: string): RowBatch | null => {
    const ids = useSelection.getState().picked.filter((p) => orderRef.current.includes(p));
    if (ids.length < 2 || !ids.includes(id)) return null;
    const rows = ids
      .map((p) => document.querySelector<HTMLElement>('[data-row="' + CSS.escape(p) + '"]'))
      .filter((r): r is HTMLElement => !!r);
    return { ids, rows };
  }, []);

  const onDrop = useCallback(
    (id: string, target: DropTarget, batchIds?: string[]) => {
      const s = useSchedule.getState();
      droppedOn.current = target.kind === "bucket" ? target.bucket : null;
      if (batchIds && batchIds.length > 1) placesBefore.current = rowPlaces();
      if (batchIds && batchIds.length > 1) {
        if (target.kind === "tag") return void addTagByDropMany("todo", batchIds, target.tag);
        if (target.kind === "time") {
          if (s.trash.some((t) => t.id === id)) s.restoreTodo(id);
          return s.setItemTime("todo", id, target.at);
        }
        if (target.kind !== "bucket") return;
        const byId = indexTodos(s.todos);
        const moves = batchIds.map((pid) => {
          const t = byId.get(pid) ?? s.trash.find((x) => x.id === pid);
          return {
            id: pid,
            from: (t && !byId.has(pid) ? "trash" : t ? todoBucketOf(t) : "open") as Bucket,
            under: t && byId.has(pid) ? shownParentOf(t, byId) : undefined,
          };
        });
        const moved = s.moveTodos(moves, {
          bucket: target.bucket,
          beforeId: target.beforeId,
          parentId: tag ? undefined : target.parentId,
          reorder: sort === "hand",
        });
        if (moved) {
          if (target.bucket === "trash") useSelection.getState().clear();
          else if (
            (filter !== "all" && filter !== target.bucket) ||
            (filter === "all" && !tag && collapsed[target.bucket]) ||
            (tag && ARCHIVE_BUCKETS.includes(target.bucket))
          ) {
            useSelection.getState().drop(batchIds);
          }
        }
        return;
      }
      if (target.kind === "tag") return void addTagByDrop("todo", id, target.tag);
      if (target.kind === "time") {
        if (s.trash.some((t) => t.id === id)) s.restoreTodo(id);
        return useSchedule.getState().setItemTime("todo", id, target.at);
      }
      if (target.kind !== "bucket") return;
      const inTrash = s.trash.some((t) => t.id === id);
      const todo = s.todos.find((t) => t.id === id);
      const from: Bucket = inTrash ? "trash" : todo ? todoBucketOf(todo) : "open";
      if (from !== target.bucket) s.setTodoBucket(id, target.bucket);
      if (target.bucket === "trash") return;
      const now = useSchedule.getState();
      const live = now.todos.find((t) => t.id === id);
      if (!live) return;
      const current = shownParentOf(live, indexTodos(now.todos)) ?? null;
      if (!tag && target.parentId !== undefined && target.parentId !== current) now.nestTodo(id, target.parentId);
      if (sort === "hand" && target.beforeId !== id) useSchedule.getState().reorderTodo(id, target.beforeId);
    },
    [tag, sort, filter, collapsed],
  );

  const onTimeChip = useCallback(
    (id: string, chip: HTMLElement | null) => {
      if (PLANNER_SLOTS.todoTimePopover && chip) setTimeOpen((cur) => (cur?.id === id ? null : { id, chip }));
      onTime?.(id);
    },
    [onTime],
  );
  const onSettle = useCallback((rect: DOMRect, ids: string[]) => {
    settleRows(rect, ids, droppedOn.current, placesBefore.current);
    droppedOn.current = null;
    placesBefore.current = new Map();
  }, []);

  // A row selected from elsewhere (a search hit) is brought into view.
  useEffect(() => {
    if (selectedId) document.getElementById("workspace-hit-todo-" + selectedId)?.scrollIntoView?.({ block: "nearest" });
  }, [selectedId]);

  // The active tab shows within its row; a tab a drag hovers is brought into view after 320 ms.
  const activeKey = tag ? "tag" : filter;
  useEffect(() => {
    const row = tabsRef.current;
    const tab = row?.querySelector<HTMLElement>(".btab.on");
    if (row && tab) scrollIntoRow(tab, row);
  }, [activeKey]);
  const hoverTab = drag.active && drag.onTab ? drag.zone : null;
  useEffect(() => {
    if (!hoverTab) return;
    const t = setTimeout(() => {
      const row = tabsRef.current;
      const tab = row?.querySelector<HTMLElement>('[data-drop-tab="1"][data-drop-active="true"]');
      if (row && tab) scrollIntoRow(tab, row);
    }, 320);
    return () => clearTimeout(t);
  }, [hoverTab]);

  const onPriority = useCallback((id: string, button: HTMLElement) => setPriorityOpen({ id, button }), []);
  const onContextRow = useCallback((id: string, x: number, y: number) => onContext?.(id, x, y), [onContext]);

  // Nesting is offered only without a tag filter and when every moved to-do may go under one root.
  const nestAllowed = useMemo(() => {
    if (!drag.active || tag || !drag.nestId || !drag.dragId) return null;
    const moving = drag.movers.length ? drag.movers : [drag.dragId];
    const roots = moving.map((m) => nestPlan(todos, m, drag.nestId!));
    if (roots.some((r) => r.kind === "refuse")) return null;
    const root = roots[0].kind === "refuse" ? null : roots[0].root;
    return roots.every((r) => r.kind !== "refuse" && r.root === root) ? root : null;
  }, [drag.active, drag.nestId, drag.dragId, drag.movers, tag, todos]);
  const nestTitle = nestAllowed ? todos.find((t) => t.id === nestAllowed)?.title : undefined;

  const slot = (key: string) => (
    <div
      key={key}
      className={"drop-slot" + (nestAllowed ? " nest" : "")}
      data-drag-slot="1"
      style={{ height: Math.max(48, drag.liftH ?? 0) }}
      title={nestTitle ? "做「" + nestTitle + "」的子任务" : undefined}
    >
      {drag.more > 0 ? <span className="drop-more">{"+" + drag.more + " 条"}</span> : null}
    </div>
  );

  const carried = new Set(drag.active ? drag.carry : []);
  const showAdd = filter === "all" || !ARCHIVE_BUCKETS.includes(filter);
  const addBucket: Bucket = filter === "all" ? "open" : filter;
  const allEmpty = !list.headers && list.groups.every((g) => g.rows.length === 0);
  const TimePopover = PLANNER_SLOTS.todoTimePopover;
  const PriorityMenu = PLANNER_SLOTS.priorityMenu;
  const filterLabel = tag ? "标签：" + tag : filter === "all" ? "所有桶" : BUCKET_LABEL[filter];
  const showPickBar = picked.length > 0 && (phonePick || picked.length > 1);

  return (
    <div className="todo-workspace" data-testid="todo-list">
      <nav
        ref={tabsRef}
        className={"btabs" + (panelOpen ? " open" : "")}
        aria-label="清单分类"
        onKeyDown={(e) => {
          if (e.key !== "Escape" || !panelOpen || isComposing(e)) return;
          e.preventDefault();
          e.stopPropagation();
          e.nativeEvent.stopImmediatePropagation();
          setPanelOpen(false);
        }}
      >
        <button
          type="button"
          className={"btab" + (filter === "all" && !tag ? " on" : "")}
          aria-pressed={filter === "all" && !tag}
          onClick={() => chooseBucket("all")}
        >
          <Layers size={16} className="btab-ic" aria-hidden="true" />
          <span className="btab-t">所有桶</span>
        </button>
        {BUCKETS.map((b) => {
          const Icon = BUCKET_ICON[b];
          const on = filter === b && !tag;
          const hot = drag.active && drag.zone === "b:" + b && drag.onTab;
          return (
            <Fragment key={b}>
              {b === "done" ? <div className="bsep" role="separator" /> : null}
              <button
                type="button"
                className={
                  "btab k-" + b + (on ? " on" : "") + (hot ? " hot" : "") + (ARCHIVE_BUCKETS.includes(b) ? " arch" : "")
                }
                aria-pressed={on}
                data-drop-bucket={b}
                data-drop-label={BUCKET_LABEL[b]}
                data-drop-tab="1"
                data-drop-active={hot ? "true" : undefined}
                onClick={() => chooseBucket(b)}
              >
                <Icon size={16} className="btab-ic" aria-hidden="true" />
                <span className="btab-t">{BUCKET_LABEL[b]}</span>
                <span className="bcount">{list.counts[b]}</span>
              </button>
            </Fragment>
          );
        })}
        <TagManager tags={allTags} selected={tag} counts={tagCounts} onSelect={chooseTag} />
      </nav>
      <div className="todo-list-main">
        <div className="list-top">
          <span className="list-progress">
            <span className="num">{progress.done}</span>
            {" / "}
            <span className="num">{progress.total}</span>
            {" 已完成"}
          </span>
          <span className="list-bar" aria-hidden="true">
            <span style={{ width: progress.percent + "%" }} />
          </span>
          <div className="sortsw" role="group" aria-label="排序方式">
            <button
              type="button"
              className={sort === "hand" ? "on" : ""}
              aria-pressed={sort === "hand"}
              onClick={() => setSort("hand")}
            >
              默认排序
            </button>
            <button
              type="button"
              className={sort === "time" ? "on" : ""}
              aria-pressed={sort === "time"}
              onClick={() => setSort("time")}
            >
              <Clock size={13} aria-hidden="true" />
              按时间
            </button>
          </div>
        </div>
        <button
          type="button"
          className="compact-filter-toggle"
          aria-label="分类与标签"
          aria-expanded={panelOpen}
          data-drop-reveal="1"
          onClick={() => setPanelOpen(!panelOpen)}
        >
          <SlidersHorizontal size={14} aria-hidden="true" />
          {filterLabel}
        </button>
        {showAdd ? <TodoQuickAdd bucket={addBucket} tag={tag} mobile={phonePick} /> : null}
        {filter === "trash" && trash.length > 0 ? <EmptyTrashButton bare /> : null}
        <div
          className="list-items"
          onPointerDown={(e) => {
            if (e.button !== 0) return;
            const t = e.target as Element;
            if (t.closest("[data-row]") || t.closest("[aria-expanded]") || t.closest("button")) return;
            if (useSelection.getState().picked.length) useSelection.getState().clear();
          }}
        >
          {allEmpty ? (
            <div className="empty" data-testid="todo-empty">
              {emptyText(filter, tag)}
            </div>
          ) : null}
          {list.groups.map((g) => {
            const hot = drag.active && drag.zone === "b:" + g.key && !drag.onTab;
            const folded = list.headers && !!collapsed[g.key] && !hot;
            const rows = g.rows;
            const slotAt = hot
              ? drag.beforeId
                ? rows.findIndex((r) => r.todo.id === drag.beforeId)
                : rows.length
              : -1;
            const byId = g.key === "trash" ? null : indexTodos(todos);
            return (
              <section
                key={g.key}
                className={"bsec" + (hot ? " hot" : "")}
                data-drop-bucket={g.key}
                data-drop-label={BUCKET_LABEL[g.key]}
                data-drop-active={hot ? "true" : undefined}
                data-testid={"bucket-" + g.key}
              >
                {list.headers ? (
                  <BucketHeader
                    bucket={g.key}
                    label={g.label}
                    count={list.counts[g.key]}
                    folded={folded}
                    hot={hot}
                    onToggle={() => toggleBucket(g.key)}
                    extra={g.key === "trash" && trash.length > 0 ? <EmptyTrashButton bare={false} /> : null}
                  />
                ) : null}
                {folded
                  ? null
                  : rows.map((r, i) => (
                      <Fragment key={r.todo.id}>
                        {slotAt === i ? slot("slot") : null}
                        <TodoRow
                          todo={r.todo}
                          parentId={r.parentId ?? (byId ? shownParentOf(r.todo, byId) : undefined)}
                          inTrash={g.key === "trash"}
                          now={now}
                          allTags={allTags}
                          picked={pickedSet.has(r.todo.id)}
                          cursor={cursor === r.todo.id}
                          selected={selectedId === r.todo.id}
                          nestInto={!!nestAllowed && nestAllowed === r.todo.id && hot}
                          carried={carried.has(r.todo.id)}
                          phonePick={phonePick}
                          anyPicked={picked.length > 0}
                          timeOpen={timeOpen?.id === r.todo.id}
                          onRowClick={onRowClick}
                          onLongPick={onLongPick}
                          onContext={onContextRow}
                          onTime={onTimeChip}
                          onPriority={onPriority}
                          onTag={chooseTag}
                          onDrop={onDrop}
                          batch={batch}
                          onSettle={onSettle}
                        />
                      </Fragment>
                    ))}
                {!folded && slotAt === rows.length ? slot("slot-end") : null}
              </section>
            );
          })}
        </div>
      </div>
      {showPickBar ? <PickBar n={picked.length} /> : null}
      {TimePopover && timeOpen ? (
        <TimePopover todoId={timeOpen.id} anchor={timeOpen.chip} onClose={() => setTimeOpen(null)} />
      ) : null}
      {PriorityMenu && priorityOpen ? (
        <PriorityMenu todoId={priorityOpen.id} anchor={priorityOpen.button} onClose={() => setPriorityOpen(null)} />
      ) : null}
    </div>
  );
}
