// A stand-in `varneth-ctl` for the tests, on the SDK's own server: it records its
// arguments, its process id and each call (the request's id and the tool's name), and
// offers `state`, `launch` and `click`; `click` answers as a game that can't be reached.
import { appendFileSync, writeFileSync } from "node:fs";
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";

const out = process.env.VARNETH_TEST_OUT;
writeFileSync(`${out}/ctl-args`, process.argv.slice(2).join("\n") + "\n");
writeFileSync(`${out}/ctl-pid`, String(process.pid));
const record = (name, extra) => appendFileSync(`${out}/ctl-calls`, `${extra.requestId} ${name}\n`);

const server = new McpServer({ name: "varneth-ctl", version: "1.0.0" });
server.registerTool("state", { description: "The game's state." }, async (extra) => {
  record("state", extra);
  return { content: [{ type: "text", text: "in a world" }] };
});
server.registerTool("launch", { description: "Start a game." }, async (extra) => {
  record("launch", extra);
  return { content: [{ type: "text", text: "launched" }] };
});
server.registerTool("click", { description: "Click a widget." }, async (extra) => {
  record("click", extra);
  return { isError: true, content: [{ type: "text", text: JSON.stringify({ error: "no socket", kind: "connection" }) }] };
});
await server.connect(new StdioServerTransport());
