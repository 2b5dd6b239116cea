// Bundles the page into dist/: index.html, assets/index-<hash>.js, assets/index-<hash>.css, each also
// Brotli-compressed beside it as <name>.br, and manifest.json mapping each served path to its files.
import { build } from "esbuild";
import { brotliCompressSync, constants } from "node:zlib";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, "dist");
rmSync(dist, { recursive: true, force: true });

const result = await build({
  entryPoints: [join(here, "src/main.tsx")],
  outdir: dist,
  entryNames: "assets/index-[hash]",
  assetNames: "assets/[name]-[hash]",
  bundle: true,
  format: "esm",
  target: "es2022",
  minify: true,
  charset: "utf8",
  legalComments: "none",
  jsx: "automatic",
  jsxImportSource: "preact",
  define: { "process.env.NODE_ENV": '"production"' },
  metafile: true,
  logLevel: "warning",
});

const outputs = Object.keys(result.metafile.outputs).map((file) => "/" + relative(dist, join(process.cwd(), file)));
const script = outputs.find((file) => file.endsWith(".js"));
const style = outputs.find((file) => file.endsWith(".css"));
if (!script || !style) throw new Error(`expected one script and one stylesheet, got ${outputs.join(", ")}`);

const page = `<!doctype html>
<html lang="ru">
  <head>
    <meta charset="UTF-8" />
    <meta name="viewport" content="width=device-width, initial-scale=1.0" />
    <title>QuorvanPDF</title>
    <script type="module" crossorigin src="${script}"></script>
    <link rel="stylesheet" crossorigin href="${style}">
  </head>
  <body>
    <div id="root"></div>
  </body>
</html>
`;
writeFileSync(join(dist, "index.html"), page);

const manifest = {};
for (const served of ["/index.html", script, style]) {
  const file = join(dist, served.slice(1));
  const plain = readFileSync(file);
  const packed = brotliCompressSync(plain, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_SIZE_HINT]: plain.length,
    },
  });
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(`${file}.br`, packed);
  manifest[served] = { file: served.slice(1), brotli: `${served.slice(1)}.br`, bytes: plain.length };
  console.log(`${served}: ${plain.length} bytes, ${packed.length} compressed`);
}
writeFileSync(join(dist, "manifest.json"), JSON.stringify(manifest, null, 2) + "\n");
