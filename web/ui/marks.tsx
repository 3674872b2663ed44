import type { CSSProperties } from "react";

const MARK_TRANSFORM = "rotate(-3 512 512) translate(-1058.8 142.4) scale(7.7)";
export const MARK_BOX_PATH = "M192 16.4C214 16.4 235.9 12 235.9 32.4C235.9 52 240 79.9 222 79.9C200 79.9 172.3 84 172.3 66C172.3 46 170 16.4 192 16.4Z";
export const MARK_CHECK_PATH = "M189 47.2L200.6 58.6L218.6 37.4";

const cx = (...names: Array<string | false | undefined>) => names.filter(Boolean).join(" ");

/** Stroke widths of the box and the check; small marks draw bolder. */
export function brandStrokes(size: number): [number, number] {
  return size <= 32 ? [15, 12] : [12.5, 9.6];
}

export interface BrandMarkProps {
  size?: number;
  tile?: boolean;
  className?: string;
  style?: CSSProperties;
}

export function BrandMark({ size = 28, tile = false, className, style }: BrandMarkProps) {
  const [box, check] = brandStrokes(size);
  return (
    <svg
      className={cx("jyx-mark", className)}
      style={style}
      width={size}
      height={size}
      viewBox={tile ? "0 0 1024 1024" : "120 120 784 784"}
      aria-hidden="true"
      focusable="false"
    >
      {tile && <rect x="32" y="32" width="960" height="960" rx="216" fill="#4E6FE3" />}
      <g transform={MARK_TRANSFORM} fill="none" strokeLinecap="round" strokeLinejoin="round">
        <path d={MARK_BOX_PATH} strokeWidth={box} stroke={tile ? "#fff" : "currentColor"} />
        <path d={MARK_CHECK_PATH} strokeWidth={check} stroke={tile ? "#fff" : "var(--blue)"} />
      </g>
    </svg>
  );
}

export function Wordmark({ className }: { className?: string }) {
  return (
    <svg
      className={cx("jyx-wordmark", className)}
      width="148"
      height="60"
      viewBox="0 0 248 100"
      role="img"
      aria-label="JYX"
      fill="none"
      stroke="currentColor"
      strokeLinecap="round"
      strokeLinejoin="round"
    >
      <path strokeWidth="13" transform="rotate(-2.2 40 50)" d="M52 18C53 38 54 58 48 70C42 82 26 82 18 72" />
      <path strokeWidth="11.5" transform="rotate(1.6 104 50)" d="M80 20C88 34 96 44 104 48M128 20C118 40 108 60 100 84" />
      <g transform="rotate(-1.2 200 50) translate(-12 2)">
        <path strokeWidth="12.5" d={MARK_BOX_PATH} />
        <path strokeWidth="9" stroke="var(--blue)" d={MARK_CHECK_PATH} />
      </g>
    </svg>
  );
}

export type AssistantState = "idle" | "thinking" | "listening";

export function AssistantMark({
  size = 36,
  state = "idle",
  className,
}: {
  size?: number;
  state?: AssistantState;
  className?: string;
}) {
  return (
    <span
      className={cx("assistant-mark", className)}
      data-state={state}
      style={{ width: size, height: size }}
      aria-hidden="true"
    >
      <BrandMark size={size} />
    </span>
  );
}

export { cx };
