// The loopback cloud fake on a fixed port with one account and a scripted turn: the model calls
// the item tool to create an event tomorrow at 15:00 local time, then answers in words. With
// "manage" after the title it instead calls manage to set the nickname to the title and to
// create a list tag of that name.
import { startCloudFake } from "../../../scripts/fakes/cloudFake.mjs";

const [port, account, title, mode] = process.argv.slice(2);
const fake = await startCloudFake({ port: Number(port) });
fake.addAccount(account);
fake.scriptTask("T4_MEMORY");
const d = new Date(Date.now() + 86_400_000);
d.setHours(15, 0, 0, 0);
const off = -d.getTimezoneOffset();
const pad = (n) => String(Math.abs(n)).padStart(2, "0");
const startAt =
  new Date(d.getTime() + off * 60_000).toISOString().slice(0, 19) +
  (off >= 0 ? "+" : "-") +
  pad(Math.floor(Math.abs(off) / 60)) +
  ":" +
  pad(Math.abs(off) % 60);
if (mode === "manage")
  fake.script(
    {
      toolCalls: [
        { id: "m1", name: "manage", arguments: { target: "settings", action: "update", key: "nickname", value: title } },
        { id: "m2", name: "manage", arguments: { target: "tag", action: "create", name: title } },
      ],
    },
    { text: "改好了,标签也建了。" },
  );
else
  fake.script(
    { toolCalls: [{ id: "e1", name: "item", arguments: { action: "create", kind: "event", title, startAt } }] },
    { text: "记下了,明天下午三点。" },
  );
console.log(fake.baseUrl);
