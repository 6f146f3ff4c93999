"""What pytest's own argument parser makes of command lines.

Reads JSON lines from standard input, each [addopts, env, args] (two lists of
texts and the PYTEST_ADDOPTS text), joins them in pytest's order and writes
one line per case: the same canonical description vorn's reader test prints
of its own reading (only what differs from pytest's defaults, in a fixed
order), or "usage-error" when pytest's parser refuses the line. Options the
parser does not know are passed over, as pytest would pass a plugin's options
it knows; pytest-xdist's options count, as the plugin is installed.
"""
import argparse
import json
import shlex
import sys

from _pytest.config import UsageError, get_config

config = get_config()
config.pluginmanager.load_setuptools_entrypoints("pytest11")
parser = config._parser._getparser()

RUNS_NO_TESTS = ("collectonly", "setuponly", "setupplan", "showfixtures", "show_fixtures_per_test", "markers",
                 "help", "version", "cacheshow")
XDIST = ("numprocesses", "maxprocesses", "dist", "distload", "tx")


class Refused(Exception):
    pass


def refuse(message):
    raise Refused(message)


parser.error = refuse


def parse(texts):
    namespace, extras = parser.parse_known_args(list(texts), namespace=argparse.Namespace())
    return namespace, extras


def plugins_of(texts):
    calls = []
    manager = config.pluginmanager
    original = manager.consider_pluginarg
    manager.consider_pluginarg = calls.append
    try:
        manager.consider_preparse(list(texts), exclude_only=False)
    finally:
        manager.consider_pluginarg = original
    loaded, blocked = [], []
    for arg in calls:
        if arg.startswith("no:"):
            name = arg[3:]
            if name in loaded:
                loaded.remove(name)
            if name not in blocked:
                blocked.append(name)
        else:
            if arg in blocked:
                blocked.remove(arg)
            if arg not in loaded:
                loaded.append(arg)
    return loaded, blocked


def describe(addopts, env, args):
    config_texts = addopts + shlex.split(env)
    texts = config_texts + args
    try:
        ns, extras = parse(texts)
        defaults, _ = parse([])
        config_ns, _ = parse(config_texts)
    except (Refused, UsageError, SystemExit, ValueError, TypeError):
        return "usage-error"
    out = []
    if ns.verbose:
        out.append(f"v={ns.verbose}")
    if ns.maxfail:
        out.append(f"maxfail={ns.maxfail}")
    if ns.keyword:
        out.append(f"k={ns.keyword}")
    if ns.markexpr:
        out.append(f"m={ns.markexpr}")
    loaded, blocked = plugins_of(texts)
    if loaded:
        out.append("p=" + ",".join(loaded))
    if blocked:
        out.append("no=" + ",".join(blocked))
    for name, dest in (("ignore", "ignore"), ("ignore-glob", "ignore_glob"), ("deselect", "deselect")):
        if getattr(ns, dest):
            out.append(f"{name}=" + ",".join(getattr(ns, dest)))
    if ns.reportchars != "fE":
        out.append(f"r={ns.reportchars}")
    if ns.no_summary:
        out.append("no-summary")
    if ns.disable_warnings:
        out.append("disable-warnings")
    if ns.lf:
        out.append("lf")
    if ns.stepwise or ns.stepwise_skip:
        out.append("sw")
    if ns.importmode != "prepend":
        out.append(f"import-mode={ns.importmode}")
    if any(getattr(ns, dest) for dest in RUNS_NO_TESTS):
        out.append("runs-nothing")
    if any(getattr(config_ns, dest) != getattr(defaults, dest) for dest in XDIST):
        out.append("xdist")
    paths = list(getattr(ns, "file_or_dir")) + [e for e in extras if not e.startswith("-")]
    if paths:
        out.append("paths=" + ",".join(paths))
    return " ".join(out)


for line in sys.stdin:
    addopts, env, args = json.loads(line)
    print(describe(addopts, env, args), flush=True)
