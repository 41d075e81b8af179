#!/usr/bin/env python3
# Writes a synthetic Varneth version sized like a real one for bench/prepare: the
# official launcher's folder (client jar of 30 MB and 12,000 entries, a bundler server
# jar around a 45 MB server jar, 110 libraries of 70 MB, 1,200 asset objects), and the
# version folder with its research lock, exporter sources and a shipped bundle.
#   make_version.py OUT
import hashlib
import json
import os
import random
import sys
import zipfile

# The bulk of both jars is opaque filler (not class files, which the preparation
# checks one by one in a real game), sized to the real jars.

out = sys.argv[1]
home = os.path.join(out, "home")
minecraft = os.path.join(home, ".minecraft")
root = os.path.join(out, "varneth")
store = os.path.join(out, "store")
rng = random.Random(20)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def noise(size):
    return rng.randbytes(size)


def sha1(data):
    return hashlib.sha1(data).hexdigest()


def sha1_file(path):
    with open(path, "rb") as f:
        return sha1(f.read())


def make_zip(path, entries):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for name, data in entries:
            z.writestr(name, data)


minimal_class = b"\xCA\xFE\xBA\xBE\x00\x00\x00\x3D\x00\x01" + bytes(14)
kinds = ["worldgen/noise", "worldgen/density_function", "worldgen/material_rule", "worldgen/material_condition",
         "worldgen/noise_settings", "worldgen/carver", "worldgen/biome", "worldgen/world_preset", "worldgen/feature",
         "worldgen/placed_feature", "worldgen/block_state_provider", "tags/worldgen/biome", "tags/worldgen/feature",
         "tags/block", "tags/fluid", "worldgen/processor_list", "worldgen/template_pool", "worldgen/structure",
         "worldgen/structure_set"]
data = [("data/minecraft/tags/block/logs.json", b'{"values": []}'),
        ("data/minecraft/damage_type/fall.json", b'{"scaling": "never"}')]
for k, kind in enumerate(kinds):
    for i in range(132):
        data.append((f"data/minecraft/{kind}/f{i}.json", json.dumps({"kind": k, "i": i}).encode()))
for i in range(800):
    data.append((f"data/minecraft/structure/s{i}.nbt", noise(600)))

client = [("net/minecraft/client/Main.class", minimal_class),
          ("version.json", b'{"id": "1.21", "world_version": 4189}'), ("pack.png", b"png"),
          ("assets/minecraft/lang/en_us.json", b'{"a": "A"}'),
          ("assets/minecraft/textures/block/stone.png", b"stone")] + data
filler = 12000 - len(client)
client += [(f"net/minecraft/client/c/C{i}.bin", noise(30 * 1024 * 1024 // filler)) for i in range(filler)]
versions = os.path.join(minecraft, "versions/1.21")
client_jar = os.path.join(versions, "1.21.jar")
make_zip(client_jar, client)

inner = [("net/minecraft/server/Main.class", minimal_class)] + data
inner += [(f"net/minecraft/server/s/S{i}.bin", noise(4096)) for i in range((45 * 1024 * 1024) // 4096)]
inner_jar = os.path.join(store, "server-1.21.jar")
make_zip(inner_jar, inner)
with open(inner_jar, "rb") as f:
    inner_bytes = f.read()
server_library = b"server library"
server_library_path = "com/example/server/1.0/server-1.0.jar"
server_jar = os.path.join(store, "server.jar")
make_zip(server_jar, [
    ("META-INF/versions.list", f"{hashlib.sha256(inner_bytes).hexdigest()}\t1.21\t1.21/server-1.21.jar\n"),
    ("META-INF/libraries.list",
     f"{hashlib.sha256(server_library).hexdigest()}\tcom.example:server:1.0\t{server_library_path}\n"),
    ("META-INF/versions/1.21/server-1.21.jar", inner_bytes),
    ("META-INF/libraries/" + server_library_path, server_library)])

libraries = []
for i in range(110):
    path = f"org/example/lib{i}/1.0/lib{i}-1.0.jar"
    body = noise(70 * 1024 * 1024 // 110)
    write(os.path.join(minecraft, "libraries", path), body)
    libraries.append({"name": f"org.example:lib{i}:1.0", "downloads": {"artifact": {"path": path, "sha1": sha1(body)}}})


def png(width, tail):
    return (b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR" + width.to_bytes(4, "big") * 2 + b"rest" + tail)


objects = [("minecraft/sounds.json", b'{"ambient": {}}'), ("minecraft/sounds/ambient/cave1.ogg", b"ogg bytes"),
           ("minecraft/font/include/unifont.json", b"{}"), ("minecraft/font/unifont.zip", b"zip bytes"),
           ("minecraft/resourcepacks/programmer_art.zip", b"programmer art"),
           ("minecraft/resourcepacks/high_contrast.zip", b"high contrast"), ("pack.mcmeta", b'{"pack": {}}'),
           ("minecraft/lang/de_de.json", b'{"a": "Ein A"}'),
           ("minecraft/textures/gui/title/background/panorama_overlay.png", b"overlay"),
           ("icons/icon_16x16.png", b"icon")]
objects += [(f"minecraft/textures/gui/title/background/panorama_{i}.png", png(8, str(i).encode())) for i in range(6)]
objects += [(f"minecraft/sounds/filler/f{i}.ogg", noise(2048)) for i in range(1200 - len(objects))]
index = {"objects": {}}
for name, body in objects:
    h = sha1(body)
    write(os.path.join(minecraft, "assets/objects", h[:2], h), body)
    index["objects"][name] = {"hash": h, "size": len(body)}
index_text = json.dumps(index)
write(os.path.join(minecraft, "assets/indexes/17.json"), index_text)

manifest = {"id": "1.21", "assetIndex": {"id": "17", "sha1": sha1(index_text.encode())},
            "downloads": {"client": {"sha1": sha1_file(client_jar)}, "server": {"sha1": sha1_file(server_jar)}},
            "javaVersion": {"majorVersion": 17}, "libraries": libraries}
write(os.path.join(versions, "1.21.json"), json.dumps(manifest))
write(os.path.join(root, "research-lock.json"), json.dumps({"minecraft": {
    "version": "1.21", "java_major": 17, "client_sha1": sha1_file(client_jar),
    "server_sha1": sha1_file(server_jar), "manifest_sha1": sha1_file(os.path.join(versions, "1.21.json"))}}))

parity = os.path.join(root, "mods/varneth/src/test/java/dev/varnethlab/parity")
for name in ["VanillaHeightmapOracle", "VanillaBlockLandingOracle", "VanillaEntityAttributeOracle",
             "VanillaPlayerHealthOracle", "VanillaDamageSourceOracle", "VanillaCollisionOracle",
             "VanillaFaceVisibilityOracle", "VanillaGameplayFactsExporter", "VanillaEntityTypesExporter",
             "VanillaBlockBehaviourExporter", "VanillaDataFixTablesExporter", "VanillaCommandParseOracle",
             "VanillaCreativeTabsExporter", "VanillaSimpleBlockOracle", "VanillaStructureBlockExporter",
             "VanillaBlockStateBindingOracle", "VanillaEntityModelExporter", "VanillaMobDataExporter",
             "VanillaCuboidModelOracle", "VanillaMovementRegistryOracle", "ParityData", "PrepareWorker"]:
    write(os.path.join(parity, name + ".java"), f"class {name} {{}}\n")
for side in ("server", "client"):
    write(os.path.join(root, "exporters", side, "dev/varnethlab/parity/PrepareWorker.class"), side)
print(server_jar)
