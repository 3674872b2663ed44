import { createRoot } from "react-dom/client";
import "./styles.css";

function windowKind(hash: string): "main" | "mini" | "focus" {
  if (hash.startsWith("#/focus-mini")) return "focus";
  if (hash.startsWith("#/mini")) return "mini";
  return "main";
}

const root = document.getElementById("root")!;
const kind = windowKind(location.hash);
root.dataset.window = kind;
createRoot(root).render(<p data-testid="window-kind">{kind}</p>);
