export interface BuildSettings {
  webHost: string;
  cloudBase: string;
  feedbackUrl: string;
  weatherHost: string;
  geocodingHost: string;
  channel: string;
}
export function buildSettings(env: Record<string, string | undefined>): BuildSettings;
