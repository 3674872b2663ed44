// Joins the update checker to the main window: started at mount, stopped at unmount.
import { MAIN_WIRING } from "../shell/storeLoaders";
import { startPlatformUpdateChecker } from ".";

MAIN_WIRING.push(() => startPlatformUpdateChecker() ?? undefined);
