// The mirror layer under a text input that marks the recognised date, time and repeat words.
import { useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { timeHighlightSpans, type HighlightEntry } from "./quickCapture";
import "./capture.css";

export function QuickAddHighlight({
  value,
  entry,
  inputRef,
}: {
  value: string;
  entry: HighlightEntry;
  inputRef: RefObject<HTMLInputElement | HTMLTextAreaElement | null>;
}) {
  const layer = useRef<HTMLDivElement>(null);
  const [composing, setComposing] = useState(false);
  const [scrollbar, setScrollbar] = useState(0);
  const spans = useMemo(() => (composing ? [] : timeHighlightSpans(value, entry)), [value, entry, composing]);

  useEffect(() => {
    const input = inputRef.current;
    if (!input) return;
    const follow = () => {
      if (!layer.current) return;
      layer.current.scrollLeft = input.scrollLeft;
      layer.current.scrollTop = input.scrollTop;
      setScrollbar(input.offsetWidth - input.clientWidth - (input.clientLeft || 0) * 2);
    };
    const start = () => setComposing(true);
    const end = () => setComposing(false);
    input.addEventListener("scroll", follow);
    input.addEventListener("input", follow);
    input.addEventListener("compositionstart", start);
    input.addEventListener("compositionend", end);
    follow();
    return () => {
      input.removeEventListener("scroll", follow);
      input.removeEventListener("input", follow);
      input.removeEventListener("compositionstart", start);
      input.removeEventListener("compositionend", end);
    };
  }, [inputRef]);

  useEffect(() => {
    const input = inputRef.current;
    if (input && layer.current) layer.current.scrollLeft = input.scrollLeft;
  }, [value, inputRef]);

  const parts: React.ReactNode[] = [];
  let pos = 0;
  spans.forEach((s, i) => {
    if (s.start > pos) parts.push(value.slice(pos, s.start));
    parts.push(
      <mark key={i} data-kind={s.kind}>
        {value.slice(s.start, s.end)}
      </mark>,
    );
    pos = s.end;
  });
  parts.push(value.slice(pos));

  return (
    <div
      ref={layer}
      className="qa-hl"
      aria-hidden="true"
      data-testid="quick-add-highlight"
      style={{ paddingRight: Math.max(0, scrollbar) || undefined }}
    >
      {parts}
    </div>
  );
}
