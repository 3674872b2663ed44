// The app's one readiness store, wired to the platform adapter and the in-app toasts.
import { platform } from "../../shell/platform";
import { useToasts } from "../../ui/toasts";
import { createLocalAiReadiness, createLocalAiStore } from "./readiness";

export {
  createLocalAiReadiness,
  createLocalAiStore,
  installFailedText,
  INSTALL_DONE_TEXT,
  LOCAL_AI_SIZE_NOTE,
  type LocalAiPort,
  type LocalAiReadiness,
  type LocalAiState,
  type LocalAiStore,
  type LocalAiToast,
} from "./readiness";

export const useLocalAi = createLocalAiStore();

const readiness = createLocalAiReadiness(
  useLocalAi,
  () => platform.localAi,
  (text, icon) => {
    useToasts.getState().push({ text, icon });
  },
);

export const { refreshReadiness, localAiBaseUrl, dropLocalAiAddress, installLocalAi } = readiness;
