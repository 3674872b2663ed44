// Keeps the keyboard inside a modal dialog and gives the focus back when it closes.
import { useEffect, useId, useRef } from "react";

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([type="hidden"]):not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** The dialog's own focusable elements: visible, not aria-hidden, not inside a nested dialog. */
export function focusablesOf(dialog: HTMLElement): HTMLElement[] {
  return [...dialog.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => {
    if (el.closest('[aria-hidden="true"]') || el.hidden || el.closest("[hidden]")) return false;
    const owner = el.parentElement?.closest('[role="dialog"], [data-modal]');
    return !owner || owner === dialog;
  });
}

export function useFocusTrap<T extends HTMLElement = HTMLDivElement>() {
  const ref = useRef<T>(null);
  const titleId = useId();
  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    const opener = document.activeElement as HTMLElement | null;
    if (!dialog.contains(document.activeElement)) (focusablesOf(dialog)[0] ?? dialog).focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Tab") return;
      const list = focusablesOf(dialog);
      if (!list.length) return;
      const i = list.indexOf(document.activeElement as HTMLElement);
      const next = e.shiftKey ? (i <= 0 ? list.length - 1 : i - 1) : i === list.length - 1 ? 0 : i + 1;
      e.preventDefault();
      list[next].focus();
    };
    dialog.addEventListener("keydown", onKey);
    return () => {
      dialog.removeEventListener("keydown", onKey);
      const lost =
        !document.activeElement ||
        document.activeElement === document.body ||
        !document.contains(document.activeElement);
      if (lost && opener && document.contains(opener)) opener.focus();
    };
  }, []);
  return {
    ref,
    titleId,
    props: { role: "dialog" as const, "aria-modal": true, "aria-labelledby": titleId, tabIndex: -1 },
  };
}
