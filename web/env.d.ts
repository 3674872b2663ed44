declare const __APP_VERSION__: string;
declare const __NYSK_SETTINGS__: {
  cloudBase: string;
  feedbackUrl: string;
  webHost: string;
  channel: string;
  weatherHost: string;
  geocodingHost: string;
};
