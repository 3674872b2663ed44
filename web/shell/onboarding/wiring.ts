// The first-use dialog's record: shown by the shell's onboarding host in the main window.
import type { Subsystem } from "../subsystem";
import { OnboardingFlow } from "./OnboardingFlow";

export const onboardingSubsystem: Subsystem = {
  name: "onboarding",
  windows: ["main"],
  views: { onboarding: OnboardingFlow },
};
