// The banner at the top of the main window while a found version is offered and not set aside.
import { X } from "lucide-react";
import { Button } from "../ui/controls";
import { useUpdateOffer } from "./offer";

export function UpdateBanner() {
  const version = useUpdateOffer((s) => s.version);
  const apply = useUpdateOffer((s) => s.apply);
  const dismissed = useUpdateOffer((s) => s.dismissed);
  const dismiss = useUpdateOffer((s) => s.dismiss);
  if (!version || dismissed) return null;
  return (
    <div className="update-banner flex items-center gap-3 px-4 py-2" role="status" data-testid="update-banner">
      <span className="flex-1">
        <span className="font-medium">{version}</span> 可以更新了
        <span className="update-banner-hint ml-2 opacity-70">下载后重启生效</span>
      </span>
      <Button v="p" onClick={() => void apply?.()}>
        下载并重启装上
      </Button>
      <Button v="g" onClick={dismiss}>
        下次再说
      </Button>
      <Button v="g" className="ic-only" title="关掉" aria-label="关掉" onClick={dismiss}>
        <X size={16} />
      </Button>
    </div>
  );
}
