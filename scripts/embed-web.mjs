#!/usr/bin/env node
// Builds the front end and turns its output into the program's asset table:
// one raw Brotli stream per file in a blob that the generated C++ source
// includes with .incbin, the sorted CSP hashes of every script, and the
// per-page hash lists. Fails when the build output is missing or empty, so
// that a program never ships without its front end.
//
// The program's build settings that the front end shows (the application
// identifier) go into its build through the environment (see
// web/build-defines.ts).
//
// node scripts/embed-web.mjs --web DIR --dist DIR --cpp FILE --blob FILE [--identifier ID] [--quality N] [--no-build]

import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { constants, brotliCompress } from "node:zlib";
import { promisify } from "node:util";

const compress = promisify(brotliCompress);

function fail(message) {
  console.error(`embed-web: ${message}`);
  process.exit(1);
}

function parseArguments(argv) {
  const options = { quality: 11, build: true };
  for (let i = 0; i < argv.length; i++) {
    const key = argv[i];
    const next = () => {
      if (i + 1 >= argv.length) fail(`${key} needs a value`);
      return argv[++i];
    };
    if (key === "--web") options.web = resolve(next());
    else if (key === "--dist") options.dist = resolve(next());
    else if (key === "--cpp") options.cpp = resolve(next());
    else if (key === "--blob") options.blob = resolve(next());
    else if (key === "--identifier") options.identifier = next();
    else if (key === "--quality") options.quality = Number(next());
    else if (key === "--no-build") options.build = false;
    else fail(`unknown option ${key}`);
  }
  for (const required of ["dist", "cpp", "blob"]) if (!options[required]) fail(`--${required} is required`);
  if (options.build && !options.web) fail("--web is required unless --no-build");
  // A reverse-domain name, as the keyring items and data folders use it.
  if (options.identifier !== undefined && !/^[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$/.test(options.identifier)) {
    fail("--identifier must be a reverse-domain name such as com.example.app");
  }
  if (!Number.isInteger(options.quality) || options.quality < 0 || options.quality > 11) fail("--quality must be 0-11");
  return options;
}

function buildFrontEnd(web, dist, identifier) {
  if (!existsSync(join(web, "node_modules"))) {
    fail(`the front end's packages are not installed in ${web}/node_modules: run scripts/setup (npm ci in web/)`);
  }
  const npm = process.platform === "win32" ? "npm.cmd" : "npm";
  // Quiet: no update notice, funding or audit lines in the build output.
  const quiet = ["--silent", "--no-update-notifier", "--no-fund", "--no-audit"];
  const run = spawnSync(npm, ["run", ...quiet, "build", "--", "--outDir", dist, "--emptyOutDir", "--logLevel", "warn"], {
    cwd: web,
    stdio: "inherit",
    env: identifier === undefined ? process.env : { ...process.env, KOVA_IDENTIFIER: identifier },
  });
  if (run.error) fail(`could not run npm: ${run.error.message}`);
  if (run.status !== 0) fail(`the front-end build failed (exit status ${run.status})`);
}

function listFiles(root) {
  const out = [];
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const full = join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile()) out.push(full);
      else fail(`${full} is neither a file nor a folder`);
    }
  };
  walk(root);
  return out;
}

function cString(text) {
  let out = '"';
  for (const byte of Buffer.from(text, "utf8")) {
    if (byte === 0x22 || byte === 0x5c) out += "\\" + String.fromCharCode(byte);
    else if (byte >= 0x20 && byte < 0x7f && byte !== 0x3f) out += String.fromCharCode(byte);
    else out += "\\" + byte.toString(8).padStart(3, "0");
  }
  return out + '"';
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  if (options.build) buildFrontEnd(options.web, options.dist, options.identifier);

  if (!existsSync(options.dist) || !statSync(options.dist).isDirectory()) {
    fail(`the front end's build output ${options.dist} is missing`);
  }
  if (!existsSync(join(options.dist, "index.html"))) {
    fail(`the front end's build output ${options.dist} has no index.html`);
  }

  const files = listFiles(options.dist)
    .map((full) => ({ full, path: "/" + relative(options.dist, full).split(sep).join("/") }))
    .sort((a, b) => Buffer.compare(Buffer.from(a.path), Buffer.from(b.path)));

  const entries = await Promise.all(
    files.map(async ({ full, path }) => {
      const bytes = readFileSync(full);
      const data = await compress(bytes, {
        params: {
          [constants.BROTLI_PARAM_QUALITY]: options.quality,
          [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
        },
      });
      const script = path.endsWith(".js") || path.endsWith(".mjs");
      const hash = script ? `'sha256-${createHash("sha256").update(bytes).digest("base64")}'` : null;
      return { path, data, hash, size: bytes.length };
    }),
  );

  const scriptHashes = entries
    .filter((entry) => entry.hash)
    .map((entry) => entry.hash)
    .sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));

  let offset = 0;
  const rows = [];
  for (const entry of entries) {
    rows.push(`    {${cString(entry.path)}, ${offset}, ${entry.data.length}},`);
    offset += entry.data.length;
  }
  const blob = Buffer.concat(entries.map((entry) => entry.data));
  const pages = entries.filter((entry) => entry.path.endsWith(".html")).map((entry) => entry.path);

  mkdirSync(dirname(options.blob), { recursive: true });
  mkdirSync(dirname(options.cpp), { recursive: true });
  writeFileSync(options.blob, blob);

  const blobPath = options.blob.replace(/\\/g, "\\\\").replace(/"/g, '\\"');
  const source = `// Generated by scripts/embed-web.mjs from the front end's build output. Do not edit.
#include "assets/asset_table.hpp"

#include <cstddef>

// The compressed streams, placed in read-only data as they are.
asm(".section .rodata.kova_web_assets,\\"a\\",@progbits\\n"
    ".balign 16\\n"
    ".globl kova_web_assets_blob\\n"
    ".hidden kova_web_assets_blob\\n"
    ".type kova_web_assets_blob, @object\\n"
    "kova_web_assets_blob:\\n"
    ".incbin \\"${blobPath}\\"\\n"
    ".size kova_web_assets_blob, ${blob.length}\\n"
    ".previous\\n");
extern "C" const char kova_web_assets_blob[];

namespace kova_desktop::assets {
namespace {

struct Row {
    const char* path;
    std::size_t offset;
    std::size_t size;
};

constexpr Row kRows[] = {
${rows.join("\n")}
};

constexpr const char* kScriptHashes[] = {
${scriptHashes.map((hash) => `    ${cString(hash)},`).join("\n") || '    nullptr,'}
};

constexpr const char* kPages[] = {
${pages.map((page) => `    ${cString(page)},`).join("\n")}
};

AssetTable make_table() {
    AssetTable table;
    table.entries.reserve(std::size(kRows));
    for (const auto& row : kRows)
        table.entries.push_back({row.path, std::string_view(kova_web_assets_blob + row.offset, row.size)});
    for (const char* hash : kScriptHashes)
        if (hash) table.script_hashes.push_back({CspHash::Kind::script, hash});
    for (const char* page : kPages) table.page_hashes[page] = {};
    return table;
}

}  // namespace

const AssetTable& embedded_assets() {
    static const AssetTable table = make_table();
    return table;
}

}  // namespace kova_desktop::assets
`;
  writeFileSync(options.cpp, source);
  const total = entries.reduce((sum, entry) => sum + entry.size, 0);
  console.log(
    `embed-web: ${entries.length} files, ${blob.length} compressed bytes of ${total}, ${scriptHashes.length} script hashes`,
  );
}

main().catch((error) => fail(error.stack || String(error)));
