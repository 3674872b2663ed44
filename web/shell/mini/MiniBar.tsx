// The mini window's page: one line for a to-do, or ":" for a word to the assistant.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { QuickAddHighlight } from "../../planner/capture/QuickAddHighlight";
import { AssistantMark } from "../../ui/marks";
import { platform as defaultPlatform } from "../platform";
import type { Platform } from "../platformTypes";
import {
  decideLine,
  draftKind,
  escapeStep,
  isSubmitKey,
  MINI_FAILED_TEXT,
  MINI_FOOT,
  MINI_FOOT_EDITING,
  MINI_PLACEHOLDER,
  resultLine,
  type MiniEditing,
  type MiniResult,
} from "./miniBar";
import "./mini.css";

type MiniPlatform = Pick<
  Platform,
  "sayInMain" | "addDraftInMain" | "undoCreateInMain" | "showMain" | "hideWindow" | "onFocusLost" | "kind"
>;

export interface MiniBarProps {
  platform?: MiniPlatform;
  /** Whether the bar hides when its window loses focus (the preference `miniAutoHide`). */
  autoHide?: () => boolean;
  offline?: boolean;
  /** Whether the page runs in the desktop shell (hiding and auto-hide apply there only). */
  inShell?: boolean;
  now?: () => Date;
}

export function MiniBar({
  platform = defaultPlatform,
  autoHide = () => false,
  offline = false,
  inShell = defaultPlatform.kind === "desktop",
  now = () => new Date(),
}: MiniBarProps) {
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<MiniResult | null>(null);
  const [editing, setEditing] = useState<MiniEditing | null>(null);
  const [reject, setReject] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const busyRef = useRef(false);

  useEffect(() => {
    if (!inShell) return;
    const hide = () => {
      if (autoHide()) void platform.hideWindow();
    };
    const offLost = platform.onFocusLost?.(hide);
    window.addEventListener("blur", hide);
    return () => {
      offLost?.();
      window.removeEventListener("blur", hide);
    };
  }, [platform, autoHide, inShell]);

  useEffect(() => {
    input.current?.focus();
  }, []);

  async function submit() {
    if (busyRef.current) return;
    const decision = decideLine(text);
    if (decision.kind === "none") return;
    if (decision.kind === "talk") {
      setText("");
      setEditing(null);
      await platform.sayInMain(decision.text);
      return;
    }
    if (decision.kind === "reject") return setReject(decision.message);
    busyRef.current = true;
    setBusy(true);
    setReject(null);
    try {
      const id = await platform.addDraftInMain(decision.draft, { kind: "mini", at: now().toISOString() });
      const replaced = editing;
      if (replaced) void platform.undoCreateInMain(replaced.kind, replaced.id, { replacedBy: id });
      setEditing(null);
      setResult({ id, draft: decision.draft, said: decision.said, replaced });
      setText("");
    } catch {
      setReject(MINI_FAILED_TEXT);
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }

  function undo() {
    if (!result) return;
    void platform.undoCreateInMain(draftKind(result.draft), result.id);
    setText(result.said);
    setEditing(result.replaced);
    setResult(null);
    input.current?.focus();
  }

  function rewrite() {
    if (!result) return;
    setText(result.said);
    setEditing({ id: result.id, kind: draftKind(result.draft) });
    setResult(null);
    input.current?.focus();
  }

  function onKeyDown(e: KeyboardEvent<HTMLInputElement>) {
    if (e.key === "Enter" && e.ctrlKey) {
      e.preventDefault();
      void platform.showMain().then(() => (inShell ? platform.hideWindow() : undefined));
      return;
    }
    if (isSubmitKey(e)) {
      e.preventDefault();
      void submit();
      return;
    }
    if (e.key === "Escape") {
      e.preventDefault();
      const step = escapeStep(!!result, text);
      if (step === "close-card") setResult(null);
      else if (step === "clear-line") {
        setText("");
        setEditing(null);
      } else if (inShell) void platform.hideWindow();
    }
  }

  return (
    <div className="mini-root" data-testid="mini-root">
      <div className="mini-card">
        <div className="mini-row">
          <AssistantMark size={28} state={text ? "listening" : "idle"} />
          <div className="mini-line">
            <QuickAddHighlight value={text} entry="mini" inputRef={input} />
            <input
              ref={input}
              className="mini-input"
              value={text}
              placeholder={MINI_PLACEHOLDER}
              aria-label="迷你条"
              aria-busy={busy}
              onChange={(e) => {
                setText(e.target.value);
                setResult(null);
                setReject(null);
              }}
              onKeyDown={onKeyDown}
            />
          </div>
          {offline ? <span className="mini-chip">离线</span> : null}
        </div>
        <div className="mini-foot">{editing ? MINI_FOOT_EDITING : MINI_FOOT}</div>
      </div>
      {result ? (
        <div className="rc" data-testid="mini-result" role="status">
          <div className="k">栖禾 · 刚刚</div>
          <div className="t">{resultLine(result)}</div>
          <div className="acts">
            <button type="button" className="bg t-press" onClick={undo}>
              撤销
            </button>
            <button type="button" className="bg t-press" onClick={rewrite}>
              改一下
            </button>
          </div>
        </div>
      ) : reject ? (
        <div className="rc warn" role="alert">
          <div className="t">{reject}</div>
        </div>
      ) : null}
    </div>
  );
}
