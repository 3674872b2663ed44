// Mounts the update banner over an offered version, or the About section's update row over a
// given check result, with the page's real toasts and the offer's real failure handling;
// `window.__harness` says how often the install ran.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../../../web/styles.css";
import "../../../web/data/settings/settings.css";
import { SettingsGroup } from "../../../web/data/settings/rows";
import type { UpdateCheck } from "../../../web/shell/platformTypes";
import { applyTheme } from "../../../web/ui/theme";
import { Toaster } from "../../../web/ui/Toaster";
import { AboutUpdateRow, classifyUpdateCheck, updateCheckHooks, updateToast } from "../../../web/updates";
import { UpdateBanner } from "../../../web/updates/UpdateBanner";

interface Seed {
  version: string;
  theme?: "light" | "dark";
  /** The installation fails with this error. */
  failWith?: string;
  /** The About row's check answers these, one per click; the banner is offered at once otherwise. */
  checks?: Array<"latest" | "unavailable" | "found">;
}

const state = { installs: 0 };

function mount(seed: Seed) {
  applyTheme(seed.theme ?? "light");
  const apply = async () => {
    state.installs += 1;
    if (seed.failWith) throw new Error(seed.failWith);
  };
  const found: UpdateCheck = { version: seed.version, apply };
  const checks = seed.checks;
  if (!checks) classifyUpdateCheck(found, Date.now(), updateCheckHooks(undefined, updateToast));
  const check = async (): Promise<UpdateCheck> => {
    const next = checks?.shift() ?? "unavailable";
    return next === "found" ? found : next;
  };
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <div className="desk" data-testid="main-root">
        <UpdateBanner />
        {checks ? (
          <div style={{ padding: 24, maxWidth: 720 }}>
            <SettingsGroup title="关于">
              <AboutUpdateRow check={check} toast={updateToast} />
            </SettingsGroup>
          </div>
        ) : null}
      </div>
      <Toaster />
    </StrictMode>,
  );
}

Object.assign(window, { __harness: { mount, state } });
