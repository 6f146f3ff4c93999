// The worker script text. Its protocol, kept in step with protocol.cpp:
//   request  {"args": [...], "env": {name: value} | null, "purge": [path, ...]}
//   reply    {"code": <pytest exit code>, "output": <everything the chunk printed>}
// Anything the script cannot handle (no pytest, a request it cannot parse, an
// exit code that is not a number) ends it with a traceback on the inherited
// standard error; vorn then sees the end of the stream and marks the chunk.
#include "warm/worker_script.h"

namespace vorn {

const std::string_view warm_worker_script = R"PY(
import contextlib
import importlib
import io
import json
import os
import signal
import sys

import pytest

# The protocol keeps the two pipes on descriptors of its own: a test that reads
# standard input or writes to standard output below pytest's capturing (with
# -s, or from a child process) must neither swallow a request nor break a
# reply. Standard input becomes empty, as for a pytest process of its own, and
# standard output goes where standard error goes.
_requests = os.fdopen(os.dup(0), "r", encoding="utf-8")
_replies = os.fdopen(os.dup(1), "w", encoding="utf-8")
_null = os.open(os.devnull, os.O_RDWR)
os.dup2(_null, 0)
try:
    os.dup2(2, 1)
except OSError:
    os.dup2(_null, 1)
os.close(_null)

_mtimes = {}


def _remember():
    for module in list(sys.modules.values()):
        path = getattr(module, "__file__", None)
        if isinstance(path, str) and path and path not in _mtimes:
            try:
                _mtimes[path] = os.stat(path).st_mtime_ns
            except OSError:
                pass


def _purge(targets):
    stale = set(targets)
    for path, recorded in list(_mtimes.items()):
        try:
            current = os.stat(path).st_mtime_ns
        except OSError:
            current = None
        if current != recorded:
            stale.add(path)
            del _mtimes[path]
    if not stale:
        return
    for name, module in list(sys.modules.items()):
        try:
            if getattr(module, "__file__", None) in stale:
                del sys.modules[name]
        except Exception:
            pass
    importlib.invalidate_caches()


# vorn kills its workers itself when it is interrupted. A terminal's Ctrl-C
# reaches the whole process group, and an idle worker that took it would print
# a KeyboardInterrupt traceback first; chunks run with the inherited handling.
_chunk_sigint = signal.getsignal(signal.SIGINT)
signal.signal(signal.SIGINT, signal.SIG_IGN)

# vorn ends a worker by closing its input: the loop ends and the interpreter
# exits normally, running its exit handlers (atexit, coverage's data file).
for line in _requests:
    req = json.loads(line)
    for key, value in (req.get("env") or {}).items():
        os.environ[key] = value
    _purge(req.get("purge") or ())
    buf = io.StringIO()
    signal.signal(signal.SIGINT, _chunk_sigint)
    with contextlib.redirect_stdout(buf), contextlib.redirect_stderr(buf):
        try:
            code = int(pytest.main(req["args"]))
        except SystemExit as exc:
            code = int(exc.code or 0)
        except BaseException:
            import traceback
            traceback.print_exc()
            code = 3
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    _remember()
    _replies.write(json.dumps({"code": code, "output": buf.getvalue()}) + "\n")
    _replies.flush()
)PY";

}  // namespace vorn
