// A clock time typed as 24-hour "HH:mm", whatever the machine's locale would make of a time input.
import { useState } from "react";
import "./timeInput.css";

const STRICT = /^([01]\d|2[0-3]):([0-5]\d)$/;

/** "HH:mm" from what was typed ("7:30", "0730", "7.30", "7：30"), or null when it is no clock time. */
export function parseClockTime(text: string): string | null {
  const m = /^(\d{1,2})[:：.]?(\d{2})$/.exec(text.trim());
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  if (h > 23 || min > 59) return null;
  return String(h).padStart(2, "0") + ":" + m[2];
}

/** `allowEmpty`: clearing the field commits "" (no time) instead of going back to the value. */
export function TimeInput({ value, onChange, className, label, allowEmpty }: { value: string; onChange(hhmm: string): void; className?: string; label?: string; allowEmpty?: boolean }) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = (text: string) => {
    const v = allowEmpty && !text.trim() ? "" : parseClockTime(text);
    if (v !== null && v !== value) onChange(v);
    setDraft(null);
  };
  return (
    <input
      type="text"
      className={"time-input" + (className ? " " + className : "")}
      inputMode="numeric"
      autoComplete="off"
      placeholder="HH:mm"
      maxLength={5}
      aria-label={label}
      value={draft ?? value}
      onChange={(e) => {
        const text = e.target.value;
        if (STRICT.test(text)) commit(text);
        else setDraft(text);
      }}
      onBlur={() => draft !== null && commit(draft)}
      onKeyDown={(e) => {
        if (e.key === "Enter" && draft !== null) commit(draft);
        if (e.key === "Escape" && draft !== null) {
          e.stopPropagation();
          setDraft(null);
        }
      }}
    />
  );
}
