// Mounts the update banner over an offered version, with the page's real toasts and the offer's
// real failure handling; `window.__harness` says how often the install ran.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../../../web/styles.css";
import { applyTheme } from "../../../web/ui/theme";
import { Toaster } from "../../../web/ui/Toaster";
import { classifyUpdateCheck, updateCheckHooks, updateToast } from "../../../web/updates";
import { UpdateBanner } from "../../../web/updates/UpdateBanner";

interface Seed {
  version: string;
  theme?: "light" | "dark";
  /** The installation fails with this error. */
  failWith?: string;
}

const state = { installs: 0 };

function mount(seed: Seed) {
  applyTheme(seed.theme ?? "light");
  const apply = async () => {
    state.installs += 1;
    if (seed.failWith) throw new Error(seed.failWith);
  };
  classifyUpdateCheck({ version: seed.version, apply }, Date.now(), updateCheckHooks(undefined, updateToast));
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <div className="desk" data-testid="main-root">
        <UpdateBanner />
      </div>
      <Toaster />
    </StrictMode>,
  );
}

Object.assign(window, { __harness: { mount, state } });
