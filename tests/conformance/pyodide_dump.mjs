// Runs cpython_dump.py's batch mode inside pyodide (CPython 3.14 built for WebAssembly).
//
// Starting pyodide takes about two seconds, so one start dumps a whole list of files. The host's
// file system is mounted at /host with NODEFS; the list, the output and every listed path are
// host paths, which this script and cpython_dump.py's --prefix map into the mount.
//
//   node pyodide_dump.mjs PYODIDE_DIR cpython_dump.py LIST OUT [--full] [--check-port]
//
// With "--version" in place of the list and the output it prints the interpreter's version.
//
// The work runs on a worker thread with a large stack: WebAssembly recursion lives on the
// engine's stack, and the main thread's default one overflows on deeply nested source (a fatal
// error) where native CPython still answers.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { Worker, isMainThread, workerData } from "node:worker_threads";

const STACK_MB = 64;

if (isMainThread) {
  const args = process.argv.slice(2);
  if (args.length < 3) {
    process.stderr.write("usage: node pyodide_dump.mjs PYODIDE_DIR cpython_dump.py (LIST OUT [flags] | --version)\n");
    process.exit(2);
  }
  const worker = new Worker(fileURLToPath(import.meta.url), {
    workerData: args,
    resourceLimits: { stackSizeMb: STACK_MB },
  });
  worker.on("error", (error) => {
    process.stderr.write(`pyodide_dump: ${error?.stack ?? error}\n`);
    process.exitCode = 1;
  });
  worker.on("exit", (code) => {
    process.exitCode ||= code;
  });
} else {
  await run(...workerData);
}

async function run(pyodideDir, script, ...rest) {
  const { loadPyodide } = await import(pathToFileURL(resolve(pyodideDir, "pyodide.mjs")).href);
  const pyodide = await loadPyodide({
    indexURL: resolve(pyodideDir) + "/",
    stdout: (line) => process.stdout.write(line + "\n"),
    stderr: (line) => process.stderr.write(line + "\n"),
  });

  if (rest[0] === "--version") {
    process.stdout.write(pyodide.runPython("import sys; sys.version.split()[0]") + "\n");
    return;
  }

  const mount = "/host";
  pyodide.mountNodeFS(mount, "/");
  const [list, out, ...flags] = rest;
  const argv = ["--batch", mount + resolve(list), mount + resolve(out), "--prefix", mount, ...flags];
  pyodide.globals.set("dump_argv", pyodide.toPy(argv));
  pyodide.globals.set("dump_source", readFileSync(script, "utf8"));
  const code = pyodide.runPython(`
import sys, types
module = types.ModuleType("cpython_dump")
module.__file__ = "cpython_dump.py"
sys.modules["cpython_dump"] = module
exec(compile(dump_source, "cpython_dump.py", "exec"), module.__dict__)
module.main(list(dump_argv))
  `);
  process.exitCode = code ?? 0;
}
