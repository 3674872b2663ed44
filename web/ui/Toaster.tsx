import { BellRing, Check, Undo2 } from "lucide-react";
import { useEffect, useState } from "react";
import { cx } from "./marks";
import { isPhoneClass } from "./device";
import { useToasts, type ToastIcon } from "./toasts";

const ICONS: Record<ToastIcon, typeof Check> = { bell: BellRing, undo: Undo2, check: Check };

function runAction(onAction: () => unknown): void {
  try {
    Promise.resolve(onAction()).catch((err: unknown) => console.error("[toast] action failed", err));
  } catch (err) {
    console.error("[toast] action failed", err);
  }
}

function usePhoneClass(): boolean {
  const [phone, setPhone] = useState(() => isPhoneClass());
  useEffect(() => {
    const update = () => setPhone(isPhoneClass());
    window.addEventListener("resize", update);
    return () => window.removeEventListener("resize", update);
  }, []);
  return phone;
}

export function Toaster() {
  const toasts = useToasts((s) => s.toasts);
  const dismiss = useToasts((s) => s.dismiss);
  const phone = usePhoneClass();
  return (
    <div
      className={cx("toaster", phone ? "toaster-phone" : "toaster-desk")}
      role="status"
      aria-live="polite"
      aria-atomic="false"
      data-testid="toaster"
      data-toaster="1"
    >
      {toasts.map((t) => {
        const Icon = ICONS[t.icon] ?? Check;
        return (
          <div key={t.id} className="toast fade-in" aria-atomic="true" data-toast-id={t.id}>
            <Icon className="toast-icon" size={15} aria-hidden="true" />
            {t.badge && <span className="toast-badge">{t.badge}</span>}
            <span className="toast-text">{t.text}</span>
            {t.actions?.map((a, i) => (
              <button
                key={i}
                type="button"
                className="toast-act"
                onClick={() => {
                  runAction(a.onAction);
                  dismiss(t.id);
                }}
              >
                {a.label}
              </button>
            ))}
            {t.actions?.some((a) => a.undo) && <span className="sr-only">(或按 Ctrl+Z)</span>}
          </div>
        );
      })}
    </div>
  );
}
