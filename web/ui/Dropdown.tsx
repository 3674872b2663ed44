import { ChevronDown } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { cx } from "./marks";

export interface DropdownOption<V> {
  v: V;
  label: string;
}

export function Dropdown<V extends string | number>({
  value,
  options,
  onPick,
  align = "right",
}: {
  value: V;
  options: DropdownOption<V>[];
  onPick: (v: V) => void;
  align?: "right" | "left";
}) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    // Caught first, so a dialog behind the menu keeps its own Escape.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopImmediatePropagation();
      e.preventDefault();
      setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    window.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("mousedown", onPress);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [open]);

  const current = options.find((o) => o.v === value);
  return (
    <div className={cx("dropdown", open && "open")} ref={box}>
      <button type="button" className="dropdown-btn" aria-haspopup="listbox" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span>{current ? current.label : String(value)}</span>
        <ChevronDown className="dropdown-chev" size={12} aria-hidden="true" />
      </button>
      {open && (
        <div className={cx("dropdown-menu fade-in", align === "left" ? "align-left" : "align-right")} role="listbox">
          {options.map((o) => (
            <button
              key={String(o.v)}
              type="button"
              role="option"
              aria-selected={o.v === value}
              className={cx("dropdown-opt", o.v === value && "on")}
              onClick={() => {
                onPick(o.v);
                setOpen(false);
              }}
            >
              {o.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
