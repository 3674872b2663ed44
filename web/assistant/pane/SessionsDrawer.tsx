// The sessions drawer under the chat header: search, the live and archived tabs, rows grouped by
// last update with rename, archive and delete, a selection mode and a right-click menu.
import { useEffect, useRef, useState, type MouseEvent } from "react";
import { useShallow } from "zustand/react/shallow";
import { useToasts } from "../../ui/toasts";
import { cx } from "../../ui/marks";
import { isSubmitKey } from "../../ui/keys";
import { displayTitle, NEW_SESSION_TITLE, type ChatSession } from "../chat/types";
import { useChat } from "../stores";
import {
  byNewest,
  drawerGroup,
  drawerTime,
  groupBy,
  listedInDrawer,
  RENAME_MAX,
  sessionMatches,
  sessionPreview,
} from "./paneText";

type Tab = "live" | "archived";
const rowTitle = (s: ChatSession) => displayTitle(s) || NEW_SESSION_TITLE;

/** Archives (or brings back) sessions with the undo toast. */
export function archiveWithUndo(ids: string[], archived: boolean) {
  const store = useChat.getState();
  const activeBefore = store.activeId;
  for (const id of ids) store.archiveSession(id, archived);
  if (!archived) return;
  const first = store.sessions.find((s) => s.id === ids[0]);
  useToasts.getState().push({
    text: ids.length === 1 && first ? "已归档「" + rowTitle(first) + "」" : "已归档 " + ids.length + " 段对话",
    icon: "undo",
    actionLabel: "撤销",
    undo: true,
    onAction: () => {
      const s = useChat.getState();
      for (const id of ids) s.archiveSession(id, false);
      if (ids.includes(activeBefore)) s.setActive(activeBefore);
    },
  });
}

function deleteWithUndo(ids: string[]) {
  const store = useChat.getState();
  if (ids.length === 1) return store.deleteSession(ids[0]);
  const activeBefore = store.activeId;
  for (const id of ids) store.deleteSession(id, { silent: true });
  useToasts.getState().push({
    text: "已删除 " + ids.length + " 段对话,30 天内可在设置里找回",
    icon: "undo",
    actionLabel: "撤销",
    undo: true,
    onAction: () => {
      const s = useChat.getState();
      for (const id of ids) s.restoreSession(id);
      s.setActive(activeBefore);
    },
  });
}

function RenameInput({ session, done }: { session: ChatSession; done(): void }) {
  const [value, setValue] = useState(rowTitle(session));
  const cancelled = useRef(false);
  const commit = () => {
    if (!cancelled.current && value.trim()) useChat.getState().renameSession(session.id, value.trim());
    done();
  };
  return (
    <input
      className="drawer-rename"
      aria-label="对话名称"
      autoFocus
      value={value}
      maxLength={RENAME_MAX}
      onChange={(e) => setValue(e.currentTarget.value)}
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (isSubmitKey(e)) commit();
        else if (e.key === "Escape") {
          e.preventDefault();
          cancelled.current = true;
          done();
        }
      }}
      onBlur={commit}
    />
  );
}

export function SessionsDrawer({ onClose, now = Date.now() }: { onClose(): void; now?: number }) {
  const { sessions, activeId, busyIds } = useChat(
    useShallow((s) => ({ sessions: s.sessions, activeId: s.activeId, busyIds: s.busyIds })),
  );
  const [query, setQuery] = useState("");
  const [tab, setTab] = useState<Tab>("live");
  const [selecting, setSelecting] = useState(false);
  const [picked, setPicked] = useState<string[]>([]);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  const box = useRef<HTMLDivElement>(null);

  const inTab = (t: Tab) => sessions.filter((s) => listedInDrawer(s, t, activeId));
  const rows = inTab(tab)
    .filter((s) => sessionMatches(s, rowTitle(s), query))
    .sort(byNewest);
  const groups = groupBy(rows, (s) => drawerGroup(s, now));

  useEffect(() => {
    const outside = (e: PointerEvent) => {
      const target = e.target as Element;
      if (target.closest?.(".session-pill")) return;
      if (box.current && !box.current.contains(target)) onClose();
    };
    document.addEventListener("pointerdown", outside, true);
    return () => document.removeEventListener("pointerdown", outside, true);
  }, [onClose]);

  // Escape closes, in order, the menu, the selection mode, the drawer, wherever the focus is.
  const escape = useRef<() => void>(() => {});
  escape.current = () => {
    if (menu) setMenu(null);
    else if (selecting) setSelecting(false);
    else onClose();
  };
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      e.preventDefault();
      escape.current();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  const act = (ids: string[], what: "archive" | "restore" | "delete") => {
    setMenu(null);
    setPicked([]);
    if (what === "delete") deleteWithUndo(ids);
    else archiveWithUndo(ids, what === "archive");
  };

  const openMenu = (e: MouseEvent, id: string) => {
    e.preventDefault();
    const r = box.current?.getBoundingClientRect();
    const x = Math.min(e.clientX, window.innerWidth - 140) - (r?.left ?? 0);
    const y = Math.min(e.clientY, window.innerHeight - 120) - (r?.top ?? 0);
    setMenu({ id, x: Math.max(0, x), y: Math.max(0, y) });
  };

  const rowActs = (s: ChatSession) =>
    tab === "live"
      ? ([
          ["重命名", () => setRenaming(s.id)],
          ["归档", () => act([s.id], "archive")],
          ["删除", () => act([s.id], "delete")],
        ] as const)
      : ([
          ["取回", () => act([s.id], "restore")],
          ["删除", () => act([s.id], "delete")],
        ] as const);

  const onRow = (s: ChatSession) => {
    if (selecting) return setPicked((p) => (p.includes(s.id) ? p.filter((x) => x !== s.id) : [...p, s.id]));
    if (tab !== "live") return;
    useChat.getState().setActive(s.id);
    onClose();
  };

  return (
    <div className="sessions-drawer" role="dialog" aria-label="对话列表" ref={box}>
      <div className="drawer-top">
        <input
          className="drawer-search"
          type="search"
          placeholder="搜标题和内容"
          aria-label="搜标题和内容"
          value={query}
          onChange={(e) => setQuery(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Escape" && query) {
              e.preventDefault();
              setQuery("");
            }
          }}
        />
        <button
          type="button"
          className="bg t-press"
          onClick={() => {
            setSelecting(!selecting);
            setPicked([]);
          }}
        >
          {selecting ? "完成" : "选择"}
        </button>
      </div>
      <div className="drawer-tabs" role="tablist">
        {(["live", "archived"] as const).map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            aria-selected={tab === t}
            className={cx("drawer-tab t-press", tab === t && "on")}
            onClick={() => {
              setTab(t);
              setPicked([]);
            }}
          >
            {(t === "live" ? "对话 " : "已归档 ") + inTab(t).length}
          </button>
        ))}
      </div>
      {selecting ? (
        <div className="drawer-selbar">
          <span>{"已选 " + picked.length + " 段"}</span>
          <button type="button" className="bg t-press" disabled={!picked.length} onClick={() => act(picked, tab === "live" ? "archive" : "restore")}>
            {tab === "live" ? "归档" : "取回"}
          </button>
          <button type="button" className="bg t-press" disabled={!picked.length} onClick={() => act(picked, "delete")}>
            删除
          </button>
        </div>
      ) : null}
      <div className="drawer-list">
        {groups.length === 0 ? (
          <div className="drawer-empty">{query.trim() ? "没有对得上的对话" : "还没有归档的对话"}</div>
        ) : (
          groups.map((g) => (
            <div key={g.label} className="drawer-group">
              <div className="drawer-group-h">{g.label}</div>
              {g.rows.map((s) => (
                <div
                  key={s.id}
                  className={cx("drawer-row", s.id === activeId && "on", picked.includes(s.id) && "picked")}
                  role="button"
                  tabIndex={0}
                  aria-current={s.id === activeId ? "true" : undefined}
                  data-sid={s.id}
                  onClick={() => onRow(s)}
                  onKeyDown={(e) => {
                    if (isSubmitKey(e)) onRow(s);
                  }}
                  onContextMenu={(e) => openMenu(e, s.id)}
                >
                  <div className="drawer-row-main">
                    {renaming === s.id ? (
                      <RenameInput session={s} done={() => setRenaming(null)} />
                    ) : (
                      <span className="drawer-row-t">{rowTitle(s)}</span>
                    )}
                    <span className="drawer-row-time">{drawerTime(s.updatedAt, now)}</span>
                  </div>
                  <div className="drawer-row-p">{busyIds.includes(s.id) ? "在回复…" : sessionPreview(s)}</div>
                  {!selecting && renaming !== s.id ? (
                    <div className="drawer-row-acts">
                      {rowActs(s).map(([label, run]) => (
                        <button
                          key={label}
                          type="button"
                          className="chat-act t-press"
                          onClick={(e) => {
                            e.stopPropagation();
                            run();
                          }}
                        >
                          {label}
                        </button>
                      ))}
                    </div>
                  ) : null}
                </div>
              ))}
            </div>
          ))
        )}
      </div>
      {menu ? (
        <div className="drawer-menu" role="menu" style={{ left: menu.x, top: menu.y }}>
          {(() => {
            const s = sessions.find((x) => x.id === menu.id);
            return s
              ? rowActs(s).map(([label, run]) => (
                  <button key={label} type="button" role="menuitem" onClick={() => (setMenu(null), run())}>
                    {label}
                  </button>
                ))
              : null;
          })()}
        </div>
      ) : null}
    </div>
  );
}
