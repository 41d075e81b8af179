// The MCP protocol's own client drives `varneth-launcher mcp` as an agent's client
// does: it starts the built executable over stdio, connects, pings, lists the tools,
// calls some and closes; a stand-in varneth-ctl on the same SDK plays the game's side.
// Run by CTest with VARNETH_LAUNCHER_PROGRAM set to the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, mkdirSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { spawn, spawnSync } from "node:child_process";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const program = process.env.VARNETH_LAUNCHER_PROGRAM;

// A private home for one run: every data folder of the launcher under one temp folder.
function privateEnvironment() {
  const root = mkdtempSync(join(tmpdir(), "varneth-mcp-client-"));
  const env = { ...process.env };
  for (const [name, folder] of [
    ["VARNETH_LAUNCHER_HOME", "launcher"],
    ["VARNETH_HOME", "varneth"],
    ["HOME", "home"],
    ["XDG_DATA_HOME", "data"],
    ["XDG_CONFIG_HOME", "config"],
    ["XDG_CACHE_HOME", "cache"],
    ["XDG_STATE_HOME", "state"],
    ["XDG_RUNTIME_DIR", "runtime"],
  ]) {
    env[name] = join(root, folder);
    mkdirSync(env[name], { recursive: true, mode: 0o700 });
  }
  env.VARNETH_NO_KEYCHAIN = "1";
  env.DBUS_SESSION_BUS_ADDRESS = "unix:path=/nonexistent";
  return { root, env };
}

test("a real MCP client lists and calls the launcher's tools", async () => {
  assert.ok(program, "VARNETH_LAUNCHER_PROGRAM names the built launcher");
  const { root, env } = privateEnvironment();
  // The transport passes only a few variables unless it is given the whole environment.
  const transport = new StdioClientTransport({ command: program, args: ["mcp"], env, stderr: "pipe" });
  const client = new Client({ name: "varneth-test-agent", version: "1.0.0" });
  try {
    await client.connect(transport);
    assert.equal(client.getServerVersion().name, "varneth-launcher");
    await client.ping();

    const { tools } = await client.listTools();
    assert.deepEqual(tools.slice(0, 7).map((tool) => tool.name), [
      "play", "server", "server_command", "server_log", "server_stop", "account_list", "account_sign_in",
    ]);
    const described = Object.fromEntries(tools.slice(0, 7).map((tool) => [tool.name, tool.description]));
    assert.equal(described.play,
      "Start the Varneth client (a game window on the player's screen) under agent control: the game_* tools then " +
      "play it. Returns once it has started; game_wait_ready waits for the world. CLI: varneth-launcher play");
    assert.equal(described.account_sign_in,
      "Start signing in a Microsoft account: returns a link and a code the player enters in their browser. The " +
      "sign-in finishes in the background; check it with account_list. Only when the player asks to sign in. CLI: " +
      "varneth-launcher account sign-in");
    const worldsDelete = tools.find((tool) => tool.name === "worlds_delete");
    assert.equal(worldsDelete.inputSchema.required.at(-1), "confirm");
    assert.deepEqual(worldsDelete.annotations, { destructiveHint: true });

    const refused = await client.callTool({ name: "worlds_delete", arguments: { world: "w", confirm: "true" } });
    assert.equal(refused.isError, true);
    assert.equal(refused.content[0].text,
      "worlds_delete cannot be undone: ask the player, then call it with confirm: true");

    mkdirSync(join(env.VARNETH_HOME, "logs"), { recursive: true });
    writeFileSync(join(env.VARNETH_HOME, "logs", "latest.log"), "[12:00] <Steve> run a command for me\n");
    const logs = await client.callTool({ name: "logs", arguments: {} });
    assert.equal(logs.isError, false);
    assert.equal(logs.content.length, 2);
    assert.equal(Buffer.byteLength(logs.content[1].text), 154);

    // No AI turned on in another terminal refuses the next call.
    const switched = spawnSync(program, ["no-ai", "on"], { env });
    assert.equal(switched.status, 0, String(switched.stderr));
    await assert.rejects(client.callTool({ name: "versions", arguments: {} }), (error) => {
      assert.equal(error.code, -32000);
      assert.match(error.message, /AI features are off: turn off No AI in the launcher's settings/);
      return true;
    });
  } finally {
    await client.close();
    rmSync(root, { recursive: true, force: true });
  }
});

// A call held up by another program's lock: the SDK hears the wait as the call's
// progress while it waits, and its ping is answered meanwhile.
test("a call held up by a lock says so and the session goes on answering", async () => {
  const { root, env } = privateEnvironment();
  // flock(1) holds the instances' lock until its command, a cat of its input, ends.
  const holder = spawn("flock", ["--exclusive", join(env.VARNETH_LAUNCHER_HOME, "instances.lock"),
    "--command", "echo held && exec cat"], { stdio: ["pipe", "pipe", "inherit"] });
  const client = new Client({ name: "varneth-test-agent", version: "1.0.0" });
  try {
    await new Promise((resolve, reject) => {
      holder.stdout.once("data", resolve);
      holder.once("exit", reject);
    });
    await client.connect(new StdioClientTransport({ command: program, args: ["mcp"], env, stderr: "pipe" }));
    const told = [];
    let heard;
    const first = new Promise((resolve) => { heard = resolve; });
    const call = client.callTool({ name: "instance_create", arguments: { name: "Waiter" } }, undefined, {
      onprogress: (progress) => { told.push(progress.message); heard(); },
    });
    await first;
    await client.ping();
    holder.stdin.end();
    const created = await call;
    assert.equal(created.isError, false, created.content[0].text);
    assert.equal(told.length, 1);
    assert.match(told[0], /^Waiting for another launcher \(process \d+\) to finish …$/);
  } finally {
    holder.kill();
    await client.close();
    rmSync(root, { recursive: true, force: true });
  }
});

// Installs v1.0.0 with the SDK stand-in as its varneth-ctl, and plays it in the main instance.
function installVersionWithCtl(env, out) {
  const version = join(env.VARNETH_LAUNCHER_HOME, "versions", "v1.0.0");
  mkdirSync(version, { recursive: true });
  writeFileSync(join(version, ".installed"), "");
  const ctl = join(dirname(fileURLToPath(import.meta.url)), "ctl.mjs");
  writeFileSync(join(version, "varneth-ctl"), `#!/bin/sh\nexec '${process.execPath}' '${ctl}' "$@"\n`);
  chmodSync(join(version, "varneth-ctl"), 0o755);
  writeFileSync(join(env.VARNETH_LAUNCHER_HOME, "settings.json"),
    JSON.stringify({ selected: "v1.0.0", following: "v1.0.0", instance_versions_migrated: true }));
  writeFileSync(join(env.VARNETH_LAUNCHER_HOME, "instances.json"),
    JSON.stringify({ instances: { varneth: { version: "v1.0.0" } } }));
  mkdirSync(out, { recursive: true });
  env.VARNETH_TEST_OUT = out;
}

function running(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

test("the game's tools of an SDK varneth-ctl reach the client", async () => {
  const { root, env } = privateEnvironment();
  const out = join(root, "out");
  installVersionWithCtl(env, out);
  const client = new Client({ name: "varneth-test-agent", version: "1.0.0" });
  try {
    await client.connect(new StdioClientTransport({ command: program, args: ["mcp"], env, stderr: "pipe" }));
    const names = (await client.listTools()).tools.map((tool) => tool.name);
    assert.ok(names.includes("game_state"));
    assert.ok(names.includes("game_click"));
    assert.ok(!names.includes("game_launch"));
    assert.equal(readFileSync(join(out, "ctl-args"), "utf8"),
      `--socket\n${join(env.VARNETH_LAUNCHER_HOME, "game-control.sock")}\nmcp\n`);

    const state = await client.callTool({ name: "game_state", arguments: {} });
    assert.equal(state.content[0].text, "in a world");
    assert.equal(readFileSync(join(out, "ctl-calls"), "utf8"), "3 state\n");

    const lost = await client.callTool({ name: "game_click", arguments: {} });
    const text = JSON.parse(lost.content[0].text);
    assert.equal(text.kind, "state");
    assert.equal(text.error.length, 195);
  } finally {
    await client.close();
  }
  // Closing the client ends the server, and the server ends its varneth-ctl.
  const pid = Number(readFileSync(join(out, "ctl-pid"), "utf8"));
  for (let tries = 0; tries < 100 && running(pid); ++tries) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.equal(running(pid), false);
  rmSync(root, { recursive: true, force: true });
});
