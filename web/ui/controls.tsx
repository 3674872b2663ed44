import type { ButtonHTMLAttributes, HTMLAttributes, KeyboardEvent, MouseEvent, ReactNode } from "react";
import { cx } from "./marks";

type ButtonProps = Omit<ButtonHTMLAttributes<HTMLButtonElement>, "type">;

export function Toggle({
  on,
  onChange,
  disabled,
}: {
  on?: boolean;
  onChange?: (e: MouseEvent<HTMLButtonElement>) => void;
  disabled?: boolean;
}) {
  // The caller owns the value: a click only reports, never flips.
  return (
    <button
      type="button"
      className={cx("t-press toggle", on && "on")}
      aria-pressed={!!on}
      disabled={disabled}
      onClick={onChange}
    >
      <span className="toggle-knob" />
    </button>
  );
}

export type BadgeTone = "gray" | "accent" | "warn" | "success";

export function Badge({ tone = "gray", children }: { tone?: BadgeTone; children?: ReactNode }) {
  return <span className={cx("badge", "badge-" + tone)}>{children}</span>;
}

export function Card({ children, className, onClick, onKeyDown, ...rest }: HTMLAttributes<HTMLDivElement>) {
  const clickable = !!onClick;
  const keyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (clickable && e.key === "Enter" && e.target === e.currentTarget) {
      onClick(e as unknown as MouseEvent<HTMLDivElement>);
    }
    onKeyDown?.(e);
  };
  return (
    <div
      role={clickable ? "button" : undefined}
      tabIndex={clickable ? 0 : undefined}
      {...rest}
      className={cx("card", className)}
      onClick={onClick}
      onKeyDown={clickable || onKeyDown ? keyDown : undefined}
    >
      {children}
    </div>
  );
}

export function SectionTitle({ children, extra }: { children?: ReactNode; extra?: ReactNode }) {
  return (
    <div className="section-title">
      <span className="section-title-label">{children}</span>
      {extra}
    </div>
  );
}

/** Width of the fill in percent, or null for the indeterminate bar (below 0). */
export function progressFill(percent: number): number | null {
  if (percent < 0) return null;
  if (!Number.isFinite(percent)) return percent > 0 ? 100 : 0;
  return Math.min(100, Math.max(0, percent));
}

export function ProgressBar({ percent, className }: { percent: number; className?: string }) {
  const fill = progressFill(percent);
  return (
    <div className={cx("progress", className)}>
      {fill === null ? (
        <div className="progress-fill progress-indeterminate pulse" />
      ) : (
        <div className="progress-fill t-fast" style={{ width: fill + "%" }} />
      )}
    </div>
  );
}

export type ButtonVariant = "p" | "g" | "d" | "o";
const BUTTON_CLASS: Record<ButtonVariant, string> = { p: "bp", g: "bg", d: "bd", o: "bo" };

export function Button({ v = "p", children, className, ...rest }: ButtonProps & { v?: ButtonVariant }) {
  return (
    <button type="button" {...rest} className={cx(BUTTON_CLASS[v] ?? "bp", className)}>
      {children}
    </button>
  );
}

export function Fab({ label = "添加", children, className, ...rest }: ButtonProps & { label?: string }) {
  return (
    <button type="button" aria-label={label} {...rest} className={cx("fab", className)}>
      {children}
    </button>
  );
}

/** The first n user-perceived characters of a text. */
export function firstCharacters(text: string, n: number): string {
  if (typeof Intl !== "undefined" && "Segmenter" in Intl) {
    const seg = new Intl.Segmenter(undefined, { granularity: "grapheme" });
    let out = "";
    let count = 0;
    for (const { segment } of seg.segment(text)) {
      if (count++ === n) break;
      out += segment;
    }
    return out;
  }
  return Array.from(text).slice(0, n).join("");
}

export function avatarText(name: string | null | undefined): string {
  return name ? firstCharacters(name, 2) : "你";
}

export function Avatar({ name, className, ...rest }: ButtonProps & { name?: string | null }) {
  return (
    <button type="button" {...rest} className={cx("ava", className)}>
      {avatarText(name)}
    </button>
  );
}
