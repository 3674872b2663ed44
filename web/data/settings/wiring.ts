// The settings screen's record: its page, imported when first shown.
import { lazyView, type Subsystem } from "../../shell/subsystem";

const SettingsPage = lazyView(async () => (await import("./SettingsPage")).SettingsPage);

export const settingsSubsystem: Subsystem = {
  name: "settings",
  windows: ["main"],
  views: { pages: { settings: { component: SettingsPage } } },
};
