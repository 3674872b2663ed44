// The global search dialog and the rail's search button.
import { Bot, Brain, CalendarDays, CheckSquare, ExternalLink, Flag, Repeat, Search, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { openSearchHit, searchShortcutOpens, visibleModalOpen } from "./navigation";
import {
  buildSearchIndex,
  highlightParts,
  kindLabel,
  pageFor,
  rankSearch,
  SEARCH_PAGE,
  SEARCH_SCOPES,
  searchPage,
  searchStatus,
  searchTerms,
  type SearchKind,
  type SearchScope,
  type SearchTarget,
} from "./search";
import { searchNav, useSearchSources } from "./sources";
import "./search.css";

const KIND_ICON: Record<SearchKind, typeof Search> = {
  todo: CheckSquare,
  event: CalendarDays,
  chat: Bot,
  goal: Flag,
  habit: Repeat,
  memory: Brain,
};

const isApple = () => typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform || navigator.userAgent);

/** Plain text with its matches as `<mark>` elements; never HTML. */
export function Highlighted({ text, terms }: { text: string; terms: readonly string[] }): ReactNode {
  return highlightParts(text, terms).map((p, i) => (p.mark ? <mark key={i}>{p.text}</mark> : <span key={i}>{p.text}</span>));
}

const TABBABLE = 'button:not([disabled]), input:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function GlobalSearch({ onClose, onChoose }: { onClose: () => void; onChoose: (target: SearchTarget) => void }) {
  const sources = useSearchSources();
  const entries = useMemo(() => buildSearchIndex(sources), [sources]);
  const [query, setQuery] = useState("");
  const [scope, setScope] = useState<SearchScope>("all");
  const [active, setActive] = useState(0);
  const [page, setPage] = useState(SEARCH_PAGE);
  const terms = useMemo(() => searchTerms(query), [query]);
  const termsKey = terms.join(" ");
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const hits = useMemo(() => rankSearch(entries, terms, scope), [entries, termsKey, scope]);
  const { shown, more } = searchPage(hits, page);
  const current = hits.length ? Math.min(active, hits.length - 1) : -1;
  const input = useRef<HTMLInputElement>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const composing = useRef(false);

  useEffect(() => input.current?.focus(), []);
  useEffect(() => {
    if (current < 0) return;
    document.getElementById("search-hit-" + current)?.scrollIntoView?.({ block: "nearest" });
  }, [current, termsKey, scope]);

  const reset = () => {
    setActive(0);
    setPage(SEARCH_PAGE);
  };
  const move = (to: number) => {
    const next = Math.max(0, Math.min(hits.length - 1, to));
    setActive(next);
    setPage((p) => pageFor(next, p));
  };
  const onInputKey = (e: ReactKeyboardEvent<HTMLInputElement>) => {
    if (composing.current || e.nativeEvent.isComposing || e.keyCode === 229 || !hits.length) return;
    if (e.key === "ArrowDown") {
      e.preventDefault();
      move(current + 1);
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      move(current - 1);
    } else if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      onChoose(hits[current].entry.target);
    }
  };
  const onDialogKey = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    if (e.nativeEvent.isComposing || e.keyCode === 229) return;
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    } else if (e.key === "Tab" && dialog.current) {
      // Focus stays inside the dialog.
      const all = [...dialog.current.querySelectorAll<HTMLElement>(TABBABLE)];
      if (!all.length) return;
      const first = all[0];
      const last = all[all.length - 1];
      if (e.shiftKey && document.activeElement === first) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && document.activeElement === last) {
        e.preventDefault();
        first.focus();
      }
    }
  };

  return (
    <div className="workspace-search-mask" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div
        ref={dialog}
        className="workspace-search-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="workspace-search-heading"
        data-modal=""
        onKeyDown={onDialogKey}
      >
        <h2 id="workspace-search-heading" className="search-sr">
          全局搜索
        </h2>
        <div className="workspace-search-bar">
          <Search size={18} aria-hidden className="workspace-search-glass" />
          <input
            ref={input}
            className="workspace-search-input"
            role="combobox"
            aria-expanded={terms.length > 0}
            aria-controls="workspace-search-results"
            aria-autocomplete="list"
            aria-activedescendant={current >= 0 && current < shown.length ? "search-hit-" + current : undefined}
            aria-label="搜索关键词"
            placeholder="搜索待办、日程、备注或对话…"
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              reset();
            }}
            onCompositionStart={() => (composing.current = true)}
            onCompositionEnd={() => (composing.current = false)}
            onKeyDown={onInputKey}
          />
          {query && (
            <button
              type="button"
              className="search-clear"
              aria-label="清空关键词"
              title="清空关键词"
              onClick={() => {
                setQuery("");
                reset();
                input.current?.focus();
              }}
            >
              <X size={16} />
            </button>
          )}
          <button type="button" className="search-close" aria-label="关闭搜索" onClick={onClose}>
            关闭
          </button>
        </div>
        <div className="workspace-search-scopes" role="group" aria-label="搜索范围">
          {SEARCH_SCOPES.map((s) => (
            <button
              key={s.key}
              type="button"
              aria-pressed={scope === s.key}
              onClick={() => {
                setScope(s.key);
                reset();
                input.current?.focus();
              }}
            >
              {s.label}
            </button>
          ))}
        </div>
        <div className="workspace-search-status" role="status">
          {searchStatus(terms, hits.length)}
        </div>
        <div className="workspace-search-scroll">
          <div id="workspace-search-results" role="listbox" aria-label="搜索结果">
            {shown.map((h, i) => {
              const Icon = KIND_ICON[h.entry.target.kind];
              const t = h.entry.target;
              return (
                <div
                  key={t.kind + ":" + t.id + ":" + (t.messageId ?? "")}
                  id={"search-hit-" + i}
                  role="option"
                  aria-selected={i === current}
                  className="workspace-search-hit"
                  onMouseDown={(e) => e.preventDefault()}
                  onClick={() => onChoose(t)}
                >
                  <span className="search-kind-icon" aria-hidden>
                    <Icon size={16} />
                  </span>
                  <span className="search-hit-body">
                    <span className="search-hit-title">
                      <Highlighted text={h.entry.title} terms={terms} />
                    </span>
                    {(h.snippet || h.field) && (
                      <span className="search-hit-snippet">
                        {h.field ? h.field + " · " : ""}
                        <Highlighted text={h.snippet} terms={terms} />
                      </span>
                    )}
                  </span>
                  <span className="search-hit-kind">{kindLabel(t.kind)}</span>
                  <ExternalLink size={14} className="search-open-icon" aria-hidden />
                </div>
              );
            })}
          </div>
          {more && (
            <button type="button" className="search-more" onClick={() => setPage((p) => p + SEARCH_PAGE)}>
              显示更多结果
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

/** The rail's search button; Ctrl+K (Cmd+K on Apple systems) opens the dialog too. */
export function SearchButton({ className, onNavigate, disabled = false }: { className?: string; onNavigate?: (view: string) => void; disabled?: boolean }) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const openRef = useRef(open);
  openRef.current = open;
  const shortcut = isApple() ? "⌘K" : "Ctrl+K";

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const inert = !!button.current?.closest("[inert]");
      if (!searchShortcutOpens(e, { disabled, inert, dialogOpen: openRef.current, modalOpen: () => visibleModalOpen() })) return;
      e.preventDefault();
      setOpen(true);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [disabled]);

  const host = (button.current?.closest(".desk, .phone-shell, .phshell") as HTMLElement | null) ?? (typeof document !== "undefined" ? document.body : null);
  return (
    <>
      <button
        ref={button}
        type="button"
        className={className}
        aria-label="全局搜索"
        aria-keyshortcuts="Control+K Meta+K"
        aria-haspopup="dialog"
        title={"全局搜索（" + shortcut + "）"}
        disabled={disabled}
        onClick={() => setOpen(true)}
      >
        <Search size={20} />
      </button>
      {open &&
        host &&
        createPortal(
          <GlobalSearch
            onClose={() => setOpen(false)}
            onChoose={(target) => {
              setOpen(false);
              openSearchHit(target, onNavigate, searchNav);
            }}
          />,
          host,
        )}
    </>
  );
}
