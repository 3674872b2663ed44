declare const __APP_VERSION__: string;
declare const __NYSK_SETTINGS__: {
  cloudBase: string;
  feedbackUrl: string;
  webHost: string;
  weatherHost: string;
  geocodingHost: string;
  channel: string;
};
