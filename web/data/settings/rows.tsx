// The settings screen's shared rows: a row, a titled group of rows, a segmented picker.
import type { ReactNode } from "react";
import { cx } from "../../ui/marks";

export function SettingsRow({
  title,
  desc,
  note,
  warn,
  children,
}: {
  title: ReactNode;
  desc?: ReactNode;
  note?: ReactNode;
  warn?: ReactNode;
  children?: ReactNode;
}) {
  const label = (
    <div className="srow-label">
      <div className="srow-title">{title}</div>
      {desc ? <div className="srow-desc">{desc}</div> : null}
      {note ? <div className="srow-note">{note}</div> : null}
    </div>
  );
  if (warn)
    return (
      <div className="srow srow-warn">
        {label}
        <div className="srow-warnbox">{warn}</div>
        {children ? <div className="srow-ctl srow-ctl-below">{children}</div> : null}
      </div>
    );
  return (
    <div className="srow">
      {label}
      {children ? <div className="srow-ctl">{children}</div> : null}
    </div>
  );
}

export function SettingsGroup({ title, note, children }: { title?: ReactNode; note?: ReactNode; children?: ReactNode }) {
  return (
    <section className="sgroup">
      {title ? (
        <div className="sgroup-h">
          <span className="sgroup-t">{title}</span>
          {note ? <span className="sgroup-note">{note}</span> : null}
        </div>
      ) : null}
      <div className="card sgroup-card">{children}</div>
    </section>
  );
}

export interface SegmentOption<T> {
  v: T;
  label: string;
  icon?: ReactNode;
}

export function SegmentedPicker<T extends string | number>({
  value,
  options,
  onChange,
  label,
}: {
  value: T;
  options: readonly SegmentOption<T>[];
  onChange: (v: T) => void;
  label?: string;
}) {
  return (
    <div className="seg3" role="radiogroup" aria-label={label}>
      {options.map((o) => (
        <button
          key={String(o.v)}
          type="button"
          role="radio"
          aria-checked={o.v === value}
          className={cx("seg3-b t-press", o.v === value && "on")}
          onClick={() => onChange(o.v)}
        >
          {o.icon}
          {o.label}
        </button>
      ))}
    </div>
  );
}
