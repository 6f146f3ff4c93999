"""What pytest makes of every .toml file below the given roots, read with tomllib.

One JSON line per file: its path, whether tomllib reads it ("ok"), and the
settings vorn's rules take from it: "pytest" (the root's "pytest" table, as
for pytest.toml) and "pyproject" (tool.pytest.ini_options, else a non-empty
tool.pytest), each a map of key to list of texts, or null. Files that are not
UTF-8 are left out (vorn reads those as empty text). /proc and /sys are never
entered.
"""
import json
import os
import sys
import tomllib

WHITE_SPACE = set(
    "\t\n\v\f\r \x85\xa0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a"
    "\u2028\u2029\u202f\u205f\u3000"
)


def split_whitespace_list(text):
    out, token = [], ""
    for c in text:
        if c in WHITE_SPACE:
            if token:
                out.append(token)
            token = ""
        else:
            token += c
    if token:
        out.append(token)
    return out


def split_quoted(text):
    out, token, quote = [], "", None
    for c in text:
        if quote is None and c in "\"'":
            quote = c
        elif quote is None and c in WHITE_SPACE:
            if token:
                out.append(token)
            token = ""
        elif quote is not None and c == quote:
            quote = None
        else:
            token += c
    if token:
        out.append(token)
    return out


def config_map(table):
    out = {}
    for key, value in table.items():
        if isinstance(value, str):
            out[key] = split_quoted(value) if key == "addopts" else split_whitespace_list(value)
        elif isinstance(value, list):
            out[key] = [item for item in value if isinstance(item, str)]
    return out


def pyproject_map(doc):
    tool = doc.get("tool")
    pytest = tool.get("pytest") if isinstance(tool, dict) else None
    if not isinstance(pytest, dict):
        return None
    if isinstance(pytest.get("ini_options"), dict):
        return config_map(pytest["ini_options"])
    return config_map(pytest) if pytest else None


def describe(path):
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8")
    except (OSError, UnicodeDecodeError):
        return None
    # toml++ skips one leading byte-order mark, tomllib refuses it; vorn keeps
    # toml++'s reading, so the comparison looks past the mark.
    if text.startswith("\ufeff"):
        text = text[1:]
    try:
        doc = tomllib.loads(text)
    except tomllib.TOMLDecodeError:
        return {"path": path, "ok": False, "pytest": None, "pyproject": None}
    pytest = config_map(doc["pytest"]) if isinstance(doc.get("pytest"), dict) else {}
    return {"path": path, "ok": True, "pytest": pytest, "pyproject": pyproject_map(doc)}


def toml_files(root):
    if os.path.isfile(root):
        yield root
        return
    for top, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if os.path.join(top, d) not in ("/proc", "/sys"))
        for name in sorted(files):
            if name.endswith(".toml"):
                yield os.path.join(top, name)


def main():
    for root in sys.argv[1:]:
        for path in toml_files(root):
            try:
                path.encode("utf-8")
            except UnicodeEncodeError:
                continue
            record = describe(path)
            if record is not None and os.path.isfile(path):
                print(json.dumps(record, ensure_ascii=False))


if __name__ == "__main__":
    main()
