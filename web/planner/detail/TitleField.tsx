// An item's title in place: typed text stays local, only non-blank titles are written (shortly after
// typing stops), and leaving the field puts the stored title back when the text was blank.
import { useEffect, useRef, useState } from "react";
import { q, toastWithUndo } from "../scheduleKit";
import { ports } from "../ports";

export const TITLE_WRITE_MS = 400;

export interface TitleFieldProps {
  title: string;
  done?: boolean;
  /** Writes a title; answers whether the item was still there. */
  write(title: string): boolean;
  /** The stored title now (for undo checks). */
  current(): string | undefined;
}

export function TitleField({ title, done, write, current }: TitleFieldProps) {
  const [text, setText] = useState(title);
  const editing = useRef(false);
  const atFocus = useRef(title);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const writeRef = useRef(write);
  writeRef.current = write;
  const currentRef = useRef(current);
  currentRef.current = current;
  const titleRef = useRef(title);
  titleRef.current = title;
  /** The title in the store now (the prop may lag a write behind). */
  const stored = () => currentRef.current() ?? titleRef.current;

  // While not editing, the field follows the stored title.
  useEffect(() => {
    if (!editing.current) setText(title);
  }, [title]);

  const flush = (value: string) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const next = value.trim();
    if (next && next !== stored()) writeRef.current(next);
  };

  const textRef = useRef(text);
  textRef.current = text;
  // Leaving mid-typing writes what was typed when it is not blank; a blank text writes nothing.
  useEffect(
    () => () => {
      if (timer.current) flush(textRef.current);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  const onChange = (value: string) => {
    setText(value);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => flush(value), TITLE_WRITE_MS);
  };

  const onBlur = () => {
    editing.current = false;
    const before = atFocus.current;
    if (!text.trim()) {
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
      if (stored() !== before) writeRef.current(before);
      setText(before);
      ports().pushToast({ text: "标题不能为空,已还原", icon: "bell", ttl: 6_000 });
      return;
    }
    flush(text);
    const after = text.trim();
    setText(after);
    if (after !== before) {
      toastWithUndo(
        "标题改成" + q(after),
        () => current() === after,
        () => void writeRef.current(before),
        { ttl: 8_000 },
      );
    }
  };

  return (
    <input
      className={"dtitle" + (done ? " on" : "")}
      value={text}
      maxLength={200}
      aria-label="标题"
      onFocus={() => {
        editing.current = true;
        atFocus.current = stored();
      }}
      onChange={(e) => onChange(e.target.value)}
      onBlur={onBlur}
      onKeyDown={(e) => {
        if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing && e.keyCode !== 229) e.currentTarget.blur();
      }}
    />
  );
}
