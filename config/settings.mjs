// Build-time settings of the front end. Every outside address is set here and
// nowhere else; an empty cloud base turns sign-in, cloud chat, sync and telemetry off.
// The maker's web host (legal pages) is the host that serves the update manifest.
function originOf(address) {
  try {
    return address ? new URL(address).origin : "";
  } catch {
    return "";
  }
}

export function buildSettings(env) {
  return {
    webHost: originOf(env.NYSK_UPDATE_ENDPOINT),
    // The build channel: "test" in the shipped build ("prod" shows no badge).
    channel: env.NYSK_CHANNEL ?? "test",
    cloudBase: env.NYSK_CLOUD_BASE ?? "",
    feedbackUrl: env.NYSK_FEEDBACK_URL ?? "",
    weatherHost: env.NYSK_WEATHER_HOST ?? "https://api.open-meteo.com",
    geocodingHost: env.NYSK_GEOCODING_HOST ?? "https://geocoding-api.open-meteo.com",
  };
}
