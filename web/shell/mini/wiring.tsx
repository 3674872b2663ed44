// The mini bar's record for the application root: its page in the mini window, which reads the
// preferences it hides by and the page's online state.
import { useApp } from "../../data/prefs";
import { useNav } from "../navigation";
import type { Subsystem } from "../subsystem";
import { MiniBar } from "./MiniBar";

const autoHide = () => useApp.getState().miniAutoHide;

function MiniBarPage() {
  const offline = useNav((s) => s.offline);
  return <MiniBar autoHide={autoHide} offline={offline} />;
}

export const miniSubsystem: Subsystem = {
  name: "mini bar",
  windows: ["mini"],
  views: { miniBar: MiniBarPage },
};
