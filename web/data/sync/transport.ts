// The sync endpoints of the cloud service, through the bearer-authenticated request.
import type { CloudAccount } from "../cloud/account";
import type { SyncChange } from "./model";
import type { SyncTransport } from "./engine";

export function createSyncTransport(client: Pick<CloudAccount, "authedJson">): SyncTransport & {
  purge(): Promise<{ deleted?: unknown }>;
} {
  return {
    push: (body: { device: string; changes: SyncChange[] }) =>
      client.authedJson<{ now?: unknown }>("/v1/sync/push", {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify(body),
      }),
    pull: (since: number, limit: number) =>
      client.authedJson<{ now?: unknown; items?: unknown }>(
        "/v1/sync/pull?since=" + Math.floor(since) + "&limit=" + Math.floor(limit),
      ),
    purge: () => client.authedJson<{ deleted?: unknown }>("/v1/sync/purge", { method: "POST" }),
  };
}
