// The main window's views, one per rail item; the navigation store's `view` is one of them.
export type AppView = "today" | "reminders" | "focus" | "goals" | "habits" | "settings";

export const APP_VIEWS: readonly AppView[] = ["today", "reminders", "focus", "goals", "habits", "settings"];

export function isAppView(value: unknown): value is AppView {
  return typeof value === "string" && (APP_VIEWS as readonly string[]).includes(value);
}
