// Six one-digit fields bound to one code of up to six digits.
import { useEffect, useRef, type ClipboardEvent, type KeyboardEvent } from "react";

export const CODE_LENGTH = 6;

export function OtpCells({
  value,
  onChange,
  onComplete,
  disabled,
}: {
  value: string;
  onChange(code: string): void;
  onComplete?(code: string): void;
  disabled?: boolean;
}) {
  const cells = useRef<(HTMLInputElement | null)[]>([]);
  const completed = useRef<string | null>(null);
  const focus = (i: number) => cells.current[Math.max(0, Math.min(CODE_LENGTH - 1, i))]?.focus();

  useEffect(() => {
    if (value.length === CODE_LENGTH && completed.current !== value) {
      completed.current = value;
      onComplete?.(value);
    }
    if (value.length < CODE_LENGTH) completed.current = null;
  }, [value, onComplete]);

  const typeAt = (i: number, typed: string) => {
    const digit = typed.replace(/\D/g, "").slice(-1);
    if (!digit) return;
    const chars = value.split("");
    chars[i] = digit;
    onChange(chars.join("").replace(/\D/g, "").slice(0, CODE_LENGTH));
    focus(i + 1);
  };
  const onKey = (i: number, e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Backspace" && !value[i] && i > 0) {
      e.preventDefault();
      onChange(value.slice(0, i - 1) + value.slice(i));
      focus(i - 1);
    } else if (e.key === "ArrowLeft") focus(i - 1);
    else if (e.key === "ArrowRight") focus(i + 1);
  };
  const onPaste = (e: ClipboardEvent<HTMLInputElement>) => {
    e.preventDefault();
    const digits = e.clipboardData.getData("text").replace(/\D/g, "").slice(0, CODE_LENGTH);
    if (!digits) return;
    onChange(digits);
    focus(digits.length - 1);
  };

  return (
    <div className="otp" role="group" aria-label="验证码">
      {Array.from({ length: CODE_LENGTH }, (_, i) => (
        <input
          key={i}
          ref={(el) => void (cells.current[i] = el)}
          className="otp-cell"
          inputMode="numeric"
          autoComplete={i === 0 ? "one-time-code" : "off"}
          aria-label={"第 " + (i + 1) + " 位"}
          value={value[i] ?? ""}
          disabled={disabled}
          onChange={(e) => typeAt(i, e.target.value)}
          onKeyDown={(e) => onKey(i, e)}
          onPaste={onPaste}
        />
      ))}
    </div>
  );
}
