// The banner at the top of the main window while a found version is offered and not set aside.
import { X } from "lucide-react";
import { useState } from "react";
import { Button } from "../ui/controls";
import { useUpdateOffer } from "./offer";
import "./updates.css";

export function UpdateBanner() {
  const version = useUpdateOffer((s) => s.version);
  const apply = useUpdateOffer((s) => s.apply);
  const dismissed = useUpdateOffer((s) => s.dismissed);
  const dismiss = useUpdateOffer((s) => s.dismiss);
  // One download at a time: the button waits for the running one to succeed or fail.
  const [applying, setApplying] = useState(false);
  if (!version || dismissed) return null;
  const run = async () => {
    if (!apply || applying) return;
    setApplying(true);
    try {
      await apply();
    } finally {
      setApplying(false);
    }
  };
  return (
    <div className="update-banner" role="status" data-testid="update-banner">
      <span className="update-banner-text">
        <span className="update-banner-version">{version}</span> 可以更新了
        <span className="update-banner-hint">下载后重启生效</span>
      </span>
      <span className="update-banner-actions">
        <Button v="p" disabled={applying} onClick={() => void run()}>
          下载并重启装上
        </Button>
        <Button v="g" onClick={dismiss}>
          下次再说
        </Button>
        <Button v="g" className="ic-only" title="关掉" aria-label="关掉" onClick={dismiss}>
          <X size={16} />
        </Button>
      </span>
    </div>
  );
}
