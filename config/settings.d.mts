export interface BuildSettings {
  webHost: string;
  channel: string;
  cloudBase: string;
  feedbackUrl: string;
  weatherHost: string;
  geocodingHost: string;
}
export function buildSettings(env: Record<string, string | undefined>): BuildSettings;
