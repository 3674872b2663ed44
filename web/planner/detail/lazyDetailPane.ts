import { lazyView } from "../../shell/subsystem";

// The detail pane (with the note editor) is imported when an item is first opened.
export const ItemDetailPane = lazyView(async () => (await import("./ItemDetailPane")).ItemDetailPane);
