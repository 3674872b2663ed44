// Build-time settings of the front end. Every outside address is set here and
// nowhere else; an empty cloud base turns sign-in, cloud chat, sync and telemetry off.
export function buildSettings(env) {
  return {
    cloudBase: env.NYSK_CLOUD_BASE ?? "",
    feedbackUrl: env.NYSK_FEEDBACK_URL ?? "",
    weatherHost: env.NYSK_WEATHER_HOST ?? "https://api.open-meteo.com",
    geocodingHost: env.NYSK_GEOCODING_HOST ?? "https://geocoding-api.open-meteo.com",
  };
}
