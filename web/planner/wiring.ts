// Joins the planner's stores to the page: in-app toasts, the window kind, and the root's loaders.
import { STORE_LOADERS } from "../shell/storeLoaders";
import { resolveWindowKind } from "../shell/windows";
import { useToasts } from "../ui/toasts";
import { useGoals } from "./goalsStore";
import { setPlannerPorts } from "./ports";
import { useSchedule } from "./scheduleStore";

setPlannerPorts({
  pushToast: (input) => useToasts.getState().push(input),
  dismissToasts: ({ scope, key }) => {
    const toasts = useToasts.getState();
    if (scope !== undefined) toasts.dismissScope(scope);
    if (key !== undefined) toasts.dismissKey(key);
  },
  windowKind: () => resolveWindowKind(location.hash),
});

STORE_LOADERS.push(
  { name: "schedule", windows: "both", load: () => useSchedule.getState().hydrate() },
  { name: "goals", windows: "main", load: () => useGoals.getState().hydrate() },
);
