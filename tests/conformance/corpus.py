"""The conformance corpus: which Python files the parser is compared on, and which of them count.

Roots, each under a short name used in reports and in quick_files.txt:
  stdlib-X.Y      the standard library (test suites included, site-packages left out) of every
                  CPython that pyenv lists; 2.7's gives a good share of files CPython 3 rejects
  stdlib-3.14     the standard library inside the pyodide package (extracted into the cache)
  dist-packages   Debian's /usr/lib/python3/dist-packages
  snippets        the hand-written cases next to this file

vorn reads every file as UTF-8 text and ignores coding declarations, while CPython honours them.
So a file takes part only when both agree on its text: it is valid UTF-8 (a byte-order mark
allowed) and it declares no encoding, or declares UTF-8, or is pure ASCII under an encoding that
reads ASCII as ASCII (and a byte-order mark goes with a declaration CPython spells "utf-8").
The others are counted apart, as "not UTF-8" and "other encoding".
"""
import codecs
import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SNIPPETS = os.path.join(HERE, 'snippets')
DIST_PACKAGES = '/usr/lib/python3/dist-packages'

COMPARED = 'compared'
NOT_UTF8 = 'not UTF-8'
OTHER_ENCODING = 'other encoding'

# The coding declaration as CPython's tokenizer finds it on one of the first two lines.
_CODING = re.compile(rb'^[ \t\f]*#.*?coding[:=][ \t]*([-\w.]+)')
_BLANK_OR_COMMENT = re.compile(rb'^[ \t\f]*(?:[#\r\n]|$)')


class SourceFile:
    """One corpus file: where it lives, its bytes' hash and size, and whether it is compared."""

    __slots__ = ('root', 'relpath', 'path', 'hash', 'size', 'category')

    def __init__(self, root, relpath, path, data):
        self.root = root
        self.relpath = relpath
        self.path = path
        self.hash = hashlib.sha256(data).hexdigest()[:32]
        self.size = len(data)
        self.category = classify(data)

    @property
    def name(self):
        return '%s:%s' % (self.root, self.relpath)


def declared_encoding(data):
    """The encoding named by a coding declaration, or None."""
    if data.startswith(codecs.BOM_UTF8):
        data = data[len(codecs.BOM_UTF8):]
    lines = data.split(b'\n', 2)[:2]
    for number, line in enumerate(lines):
        match = _CODING.match(line)
        if match:
            return match.group(1).decode('ascii')
        if number == 0 and not _BLANK_OR_COMMENT.match(line):
            break
    return None


def _reads_ascii_as_ascii(encoding):
    ascii_bytes = bytes(range(128))
    try:
        return ascii_bytes.decode(encoding) == ascii_bytes.decode('ascii')
    except (LookupError, UnicodeError, TypeError):
        return False


def _tokenizer_name(encoding):
    """The name CPython's tokenizer compares with "utf-8" when a byte-order mark is present."""
    name = encoding[:12].lower().replace('_', '-')
    return 'utf-8' if name == 'utf-8' or name.startswith('utf-8-') else name


def classify(data):
    try:
        data.decode('utf-8')
    except UnicodeDecodeError:
        return NOT_UTF8
    encoding = declared_encoding(data)
    if encoding is None:
        return COMPARED
    if data.startswith(codecs.BOM_UTF8) and _tokenizer_name(encoding) != 'utf-8':
        # CPython refuses a byte-order mark beside any other spelling, even "utf8".
        return OTHER_ENCODING
    try:
        name = codecs.lookup(encoding).name
    except LookupError:
        return OTHER_ENCODING
    if name == 'utf-8':
        return COMPARED
    if data.isascii() and _reads_ascii_as_ascii(name):
        return COMPARED
    return OTHER_ENCODING


def pyenv_stdlibs():
    """[(root name, directory)] for every CPython that pyenv knows, newest version of each X.Y."""
    try:
        root = subprocess.run(['pyenv', 'root'], capture_output=True, text=True, check=True).stdout.strip()
        versions = subprocess.run(['pyenv', 'versions', '--bare'], capture_output=True, text=True,
                                  check=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        return []
    found = {}
    for version in versions:
        lib = os.path.join(root, 'versions', version, 'lib')
        match = re.fullmatch(r'(\d+)\.(\d+)\.(\d+)', version)
        if not match or not os.path.isdir(lib):
            continue
        short = '%s.%s' % match.group(1, 2)
        directory = os.path.join(lib, 'python' + short)
        key = tuple(int(part) for part in match.groups())
        if os.path.isdir(directory) and (short not in found or found[short][0] < key):
            found[short] = (key, directory)
    ordered = sorted(found.items(), key=lambda item: item[1][0])
    return [('stdlib-' + short, directory) for short, (_, directory) in ordered]


def pyenv_python(short):
    """The interpreter of pyenv's newest CPython X.Y, or None."""
    for name, directory in pyenv_stdlibs():
        if name == 'stdlib-' + short:
            python = os.path.join(os.path.dirname(os.path.dirname(directory)), 'bin', 'python' + short)
            return python if os.access(python, os.X_OK) else None
    return None


def pyodide_stdlib(pyodide_dir, cache_dir, version):
    """The .py files of pyodide's python_stdlib.zip, extracted once per pyodide version."""
    target = os.path.join(cache_dir, 'stdlib-3.14-pyodide-' + version)
    if not os.path.isdir(target):
        os.makedirs(cache_dir, exist_ok=True)
        # Extracted aside and renamed into place, so that a run beside this one never reads
        # a half-written file.
        scratch = tempfile.mkdtemp(prefix='.stdlib-', dir=cache_dir)
        with zipfile.ZipFile(os.path.join(pyodide_dir, 'python_stdlib.zip')) as archive:
            for member in archive.namelist():
                if member.endswith('.py'):
                    archive.extract(member, scratch)
        try:
            os.rename(scratch, target)
        except OSError:
            shutil.rmtree(scratch, ignore_errors=True)
    return target


def walk_root(root, directory, skip_top=()):
    """Every regular .py file below directory, in a stable order."""
    found = []
    for current, dirs, files in os.walk(directory):
        if current == directory:
            dirs[:] = [d for d in dirs if d not in skip_top]
        dirs.sort()
        for file_name in sorted(files):
            path = os.path.join(current, file_name)
            if file_name.endswith('.py') and os.path.isfile(path):
                found.append((root, os.path.relpath(path, directory), path))
    return found


def load(entries):
    """SourceFile for each (root, relpath, path); unreadable files are left out."""
    files = []
    for root, relpath, path in entries:
        try:
            with open(path, 'rb') as f:
                data = f.read()
        except OSError:
            continue
        files.append(SourceFile(root, relpath, path, data))
    return files


def all_roots(pyodide_stdlib_dir):
    roots = pyenv_stdlibs()
    if pyodide_stdlib_dir:
        roots.append(('stdlib-3.14', pyodide_stdlib_dir))
    if os.path.isdir(DIST_PACKAGES):
        roots.append(('dist-packages', DIST_PACKAGES))
    roots.append(('snippets', SNIPPETS))
    return roots


def full_corpus(roots):
    entries = []
    for root, directory in roots:
        # An interpreter's installed packages are not its standard library.
        skip = ('site-packages',) if root.startswith('stdlib-') else ()
        entries += walk_root(root, directory, skip)
    return load(entries)


def quick_corpus(roots, listing):
    """The files named in listing ("ROOT RELPATH" lines) whose root exists here, plus the snippets.

    Returns the files, the names of roots the listing wanted but this machine lacks, and how
    many listed files of the roots it has are missing."""
    directories = dict(roots)
    entries = walk_root('snippets', SNIPPETS)
    missing = set()
    missing_files = 0
    with open(listing, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            root, relpath = line.split(None, 1)
            if root not in directories:
                missing.add(root)
                continue
            path = os.path.join(directories[root], relpath)
            if os.path.isfile(path):
                entries.append((root, relpath, path))
            else:
                missing_files += 1
    return load(entries), sorted(missing), missing_files


def explicit_corpus(paths):
    entries = []
    for path in paths:
        path = os.path.abspath(path)
        if os.path.isdir(path):
            entries += walk_root('given', path)
        else:
            entries.append(('given', os.path.basename(path), path))
    return load(entries)
