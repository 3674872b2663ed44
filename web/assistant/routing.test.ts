// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { ChatChannel } from "./channels";
import { chooseRoute, noChannelStream, type RouteReason } from "./routing";

const cloud = { kind: "cloud" } as ChatChannel;
const local = { kind: "local" } as ChatChannel;

describe("chooseRoute", () => {
  const table: {
    name: string;
    online: boolean;
    private: boolean;
    privacy: boolean;
    signedIn: boolean;
    hasLocal?: boolean;
    hasCloud?: boolean;
    want: [ChatChannel | null, RouteReason];
  }[] = [
    {
      name: "offline wins over everything",
      online: false,
      private: true,
      privacy: true,
      signedIn: true,
      want: [local, "offline"],
    },
    {
      name: "offline without a local server",
      online: false,
      private: false,
      privacy: false,
      signedIn: true,
      hasLocal: false,
      want: [null, "offline"],
    },
    { name: "a private turn", online: true, private: true, privacy: false, signedIn: true, want: [local, "privacy"] },
    { name: "privacy mode", online: true, private: false, privacy: true, signedIn: true, want: [local, "privacy"] },
    {
      name: "privacy mode without a local server",
      online: true,
      private: false,
      privacy: true,
      signedIn: true,
      hasLocal: false,
      want: [null, "privacy"],
    },
    { name: "signed in", online: true, private: false, privacy: false, signedIn: true, want: [cloud, "normal"] },
    { name: "signed out", online: true, private: false, privacy: false, signedIn: false, want: [local, "noaccount"] },
    {
      name: "no cloud service at all",
      online: true,
      private: false,
      privacy: false,
      signedIn: true,
      hasCloud: false,
      want: [local, "offline"],
    },
  ];
  it.each(table)("$name", (row) => {
    const route = chooseRoute({
      cloud: row.hasCloud === false ? null : cloud,
      local: row.hasLocal === false ? null : local,
      net: { online: () => row.online },
      account: { privacyMode: () => row.privacy, hasAccount: () => row.signedIn },
      private: row.private,
    });
    expect(route).toEqual({ channel: row.want[0], reason: row.want[1] });
  });
});

describe("a route without a channel", () => {
  it.each([
    ["offline", "NETWORK_OFFLINE: NETWORK_OFFLINE"],
    ["privacy", "PRIVACY_LOCAL_UNAVAILABLE: PRIVACY_LOCAL_UNAVAILABLE"],
    ["noaccount", "UNAUTHENTICATED: UNAUTHENTICATED"],
    ["normal", "GATEWAY_UNAVAILABLE: GATEWAY_UNAVAILABLE"],
  ] as const)("%s fails with %s", async (reason, text) => {
    const events = [];
    for await (const e of noChannelStream(reason, "local")) events.push(e);
    expect(events).toHaveLength(1);
    expect(events[0].type === "error" && events[0].error.errorMessage).toBe(text);
  });
});
