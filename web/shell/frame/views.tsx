// The shell's access to the subsystems' views, and the view area of each rail item.
import { createContext, useContext, type ReactNode } from "react";
import type { ShellViews } from "../subsystem";
import type { AppView } from "../views";
import { WorkspaceLayout } from "./WorkspaceLayout";
import { RAIL_ITEMS } from "../layout";

export const ShellViewsContext = createContext<ShellViews>({ pages: {} });

export const useShellViews = () => useContext(ShellViewsContext);

// Views that sit beside the chat column until their own page says otherwise.
const WORKSPACE_VIEWS: ReadonlySet<AppView> = new Set(["today", "reminders", "focus", "goals", "habits"]);

/** One view's area: its subsystem's page, or an empty area until that page is built. */
export function ViewArea({ view, hidden = false }: { view: AppView; hidden?: boolean }) {
  const { pages } = useShellViews();
  const page = pages[view];
  const label = RAIL_ITEMS.find((r) => r.key === view)?.label ?? view;
  let body: ReactNode;
  if (page) {
    const Page = page.component;
    body = page.workspace ? (
      <WorkspaceLayout>
        <Page />
      </WorkspaceLayout>
    ) : (
      <Page />
    );
  } else {
    const empty = <div className="view-empty" data-testid={"view-empty-" + view} />;
    body = WORKSPACE_VIEWS.has(view) ? <WorkspaceLayout>{empty}</WorkspaceLayout> : empty;
  }
  return (
    <section className="view-area" data-view={view} aria-label={label} hidden={hidden}>
      {body}
    </section>
  );
}
