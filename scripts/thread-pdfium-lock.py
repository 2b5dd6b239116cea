#!/usr/bin/env python3
"""Moves every reach of the PDFium table onto a held lock, mechanically.

`pdf::api()` (and, in the PDF layer, `api()` and `mutable_api()`) becomes `pdf::api(lock)`, naming the
PdfiumLock in scope of the enclosing function (an unnamed `const PdfiumLock&` parameter is named `lock`).
The layer's helpers that now take the lock last (`load_page`, `load_page_at`, `PdfDocument(...)`, and the
members `page_count`, `generate_content`, `after_change`) get it appended at each call. A function with no
lock at hand is given a last parameter `const pdf::PdfiumLock& lock` (its declarations too) and its calls
the lock in turn, until nothing changes; in tests, benchmarks and fuzz drivers a call without a lock in
scope holds a temporary one instead (`pdf::PdfiumLock()`). Run again it changes nothing.

Usage: thread-pdfium-lock.py [ROOT]   (lists what it could not place; exit 1 when there is any)
"""
import os
import re
import subprocess
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))

# Free functions and members of the layer that take the lock as their last argument.
FREE = {'load_page', 'load_page_at'}
MEMBERS = {'page_count', 'generate_content', 'after_change'}
CONSTRUCTORS = {'PdfDocument'}


def blank(s):
    """`s` with comments and string and character literals blanked, offsets kept."""
    out = list(s)
    i, n = 0, len(s)
    while i < n:
        c = s[i]
        if s.startswith('//', i):
            j = s.find('\n', i)
            j = n if j < 0 else j
            out[i:j] = ' ' * (j - i)
            i = j
        elif s.startswith('/*', i):
            j = s.find('*/', i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if s[k] != '\n':
                    out[k] = ' '
            i = j
        elif s.startswith('R"', i) and (i == 0 or not (s[i - 1].isalnum() or s[i - 1] == '_')):
            m = re.match(r'R"([^(\s]*)\(', s[i:])
            if not m:
                i += 1
                continue
            end = s.find(')' + m.group(1) + '"', i)
            end = n if end < 0 else end + len(m.group(1)) + 2
            for k in range(i + 1, end):
                if s[k] != '\n':
                    out[k] = ' '
            i = end
        elif c == '"' or (c == "'" and not (i > 0 and s[i - 1].isalnum())):
            j = i + 1
            while j < n and s[j] != c and s[j] != '\n':
                if s[j] == '\\':
                    j += 1
                j += 1
            for k in range(i + 1, min(j, n)):
                out[k] = ' '
            i = j + 1
        else:
            i += 1
    return ''.join(out)


class Func:
    def __init__(self, open_, close, header_start, anon):
        self.open, self.close, self.header_start, self.anon = open_, close, header_start, anon
        self.name = None
        self.params = None  # (open paren, close paren)


KEYWORDS = {'if', 'for', 'while', 'switch', 'catch', 'return', 'sizeof', 'decltype', 'alignof', 'static_assert'}


def parse_functions(t):
    funcs = []
    stack = []  # (pos, kind, header_start, anon)
    last = 0
    for i, c in enumerate(t):
        if c == '{':
            header = t[last:i].strip()
            in_func = any(k == 'func' for _, k, _, _ in stack)
            anon = any(a for _, _, _, a in stack)
            if in_func:
                kind = 'inner'
            elif re.match(r'^(inline\s+)?namespace\b', header):
                kind = 'scope'
                anon = anon or re.fullmatch(r'(inline\s+)?namespace', header) is not None
            elif re.search(r'\b(class|struct|union|enum)\b', header) and not header.endswith(')') and \
                    not re.search(r'\)\s*(const|noexcept|override|final|mutable|\s)*$', header):
                kind = 'scope'
            elif header.startswith('extern'):
                kind = 'scope'
            elif '(' in header and not re.search(r'=\s*$', header):
                kind = 'func'
            else:
                kind = 'inner'
            stack.append((i, kind, last, anon))
            last = i + 1
        elif c == '}':
            if stack:
                pos, kind, hs, anon = stack.pop()
                if kind == 'func':
                    f = Func(pos, i, hs, anon)
                    locate_signature(t, f)
                    funcs.append(f)
            last = i + 1
        elif c == ';':
            if not any(k == 'func' for _, k, _, _ in stack):
                last = i + 1
        elif c == ':' and not any(k == 'func' for _, k, _, _ in stack):
            # an access label ends nothing, but "public:" must not join the next header
            if re.search(r'\b(public|private|protected)\s*$', t[last:i]):
                last = i + 1
    return funcs


def matching(t, i, open_='(', close=')'):
    depth = 0
    for j in range(i, len(t)):
        if t[j] == open_:
            depth += 1
        elif t[j] == close:
            depth -= 1
            if depth == 0:
                return j
    return -1


def locate_signature(t, f):
    """The function's name and parameter list: the first `name(` of its header that is not a keyword."""
    for m in re.finditer(r'([A-Za-z_]\w*(?:::~?[A-Za-z_]\w*)*)\s*\(', t[f.header_start:f.open]):
        name = m.group(1).split('::')[-1]
        if name in KEYWORDS or name == 'operator':
            continue
        po = f.header_start + m.end() - 1
        pc = matching(t, po)
        if pc < 0 or pc > f.open:
            return
        f.name, f.params = m.group(1), (po, pc)
        return


LOCK_NAMED = re.compile(r'PdfiumLock\s*&\s*(\w+)|PdfiumLock\s+(\w+)\s*[;{(]')
LOCK_UNNAMED = re.compile(r'PdfiumLock\s*&(?=\s*[,)])')


# The bodies of tests, benchmarks and fuzz drivers: their callers are the frameworks, so a call in them
# without a lock holds a temporary one.
ENTRY = r'(\w+::)?(TEST|TEST_F|TEST_P|TYPED_TEST|SetUp|TearDown|SetUpTestSuite|TearDownTestSuite|TestBody|main|' \
        r'LLVMFuzzerTestOneInput|BM_\w+)'


def is_test_file(path):
    return '/tests/' in path or path.startswith(('tests/', 'fuzz/', 'bench/')) or '/bench/' in path


def lock_prefix(path, s):
    if '/pdf/' in path and path.startswith('pdf-core/pdf/'):
        return ''
    found = re.findall(r'([\w:]*?)PdfiumLock\b', s)
    counts = {}
    for p in found:
        counts[p] = counts.get(p, 0) + 1
    if counts:
        return max(counts, key=counts.get)
    return 'pdf::' if re.search(r'namespace quorvan::core\b|namespace pdf = ', s) else 'core::pdf::'


class Source:
    def __init__(self, path):
        self.path = path
        self.s = open(os.path.join(ROOT, path)).read()
        self.changed = False

    def save(self):
        if self.changed:
            open(os.path.join(ROOT, self.path), 'w').write(self.s)


def last_arg(t, po, pc):
    """The text of the last argument of the call whose parentheses stand at po and pc."""
    depth = 0
    start = po + 1
    for j in range(po + 1, pc):
        ch = t[j]
        if ch in '([{':
            depth += 1
        elif ch in ')]}':
            depth -= 1
        elif ch == ',' and depth == 0:
            start = j + 1
    return t[start:pc].strip()


def known_lock_takers(sources):
    """The functions already taking the lock last: by name, the project's and each file's own (those in an
    anonymous namespace or a test). A name also defined without it is left out, as a call cannot tell."""
    glob, without = set(FREE), set()
    local, local_without = {}, {}
    for src in sources.values():
        t = blank(src.s)
        own = is_test_file(src.path)
        for f in parse_functions(t):
            if not f.name or not f.params:
                continue
            name = f.name.split('::')[-1]
            takes = re.search(r'PdfiumLock\s*&\s*\w*\s*$', t[f.params[0] + 1:f.params[1]]) is not None
            if f.anon or own:
                (local.setdefault(src.path, set()) if takes else local_without.setdefault(src.path, set())).add(name)
            else:
                (glob if takes else without).add(name)
    for path in local:
        local[path] -= local_without.get(path, set())
    return (glob - without) | set(FREE), local


def run():
    files = subprocess.run(['git', '-C', ROOT, 'ls-files', '*.cpp', '*.h'], capture_output=True,
                           text=True, check=True).stdout.split()
    files = [f for f in files if not f.startswith('vendor/') and 'node_modules' not in f]
    sources = {f: Source(f) for f in files}
    free, local = known_lock_takers(sources)
    problems = []
    for _ in range(20):
        progress = False
        threaded = []  # (source, Func)
        for src in sources.values():
            result = rewrite(src, free, local.get(src.path, set()), problems, threaded)
            progress |= result
        for src, f in threaded:
            if add_parameter(src, f, sources):
                progress = True
                name = f.name.split('::')[-1]
                print(f'{src.path}: {f.name} takes the lock', file=sys.stderr)
                if f.anon or is_test_file(src.path):
                    local.setdefault(src.path, set()).add(name)
                else:
                    free.add(name)
        if not progress:
            break
    for src in sources.values():
        src.save()
    for p in sorted(set(problems)):
        print(p, file=sys.stderr)
    return 1 if problems else 0


def rewrite(src, free, local_names, problems, threaded):
    """One pass over a file: returns whether it changed."""
    s = src.s
    t = blank(s)
    funcs = parse_functions(t)
    in_layer = src.path.startswith('pdf-core/pdf/')
    prefix = lock_prefix(src.path, s)
    edits = []
    names_to_add = {}

    sites = []
    # table reaches
    table = re.compile(r'(?<![\w.>:])((?:(?:core::)?pdf::)?(?:mutable_)?api)\(\s*\)' if in_layer else
                       r'(?<![\w.>:])((?:core::)?pdf::(?:mutable_)?api)\(\s*\)')
    for m in table.finditer(t):
        sites.append(('table', m.start(), m.end(), m.group(1)))
    # calls that now take the lock last
    names = (set(free) | set(local_names)) - CONSTRUCTORS
    if names:
        call = re.compile(r'(?<![\w.>:])((?:(?:core::)?pdf::)?(' + '|'.join(sorted(names)) + r'))\s*\(')
        for m in call.finditer(t):
            sites.append(('call', m.start(), m.end() - 1, m.group(2)))
    # members of the layer anywhere, and the file's own threaded functions called on an object
    member = re.compile(r'(?:\.|->)(' + '|'.join(sorted(MEMBERS | set(local_names) | set(free))) + r')\s*\(')
    for m in member.finditer(t):
        sites.append(('call', m.start(), m.end() - 1, m.group(1)))
    ctor = re.compile(r'(?<![\w~:])((?:(?:core::)?pdf::)?(' + '|'.join(sorted(CONSTRUCTORS)) +
                      r')(?:\s+\w+)?)\s*\((?=\s*\w)')
    for m in ctor.finditer(t):
        sites.append(('call', m.start(), m.end() - 1, m.group(2)))

    for kind, start, end, what in sites:
        around = [f for f in funcs if f.open < start < f.close]
        if not around:
            continue  # a declaration or definition, not a reach
        f = min(around, key=lambda g: g.open)  # the outermost function holds the lock
        if kind == 'call':
            pc = matching(t, end)
            if pc < 0:
                continue
            arg = last_arg(t, end, pc)
            if arg == 'lock' or 'PdfiumLock' in arg or arg in lock_names(t, f):
                continue  # passes a lock already
        name = find_lock(t, f, start)
        if name is None:
            unnamed = list(LOCK_UNNAMED.finditer(t[f.header_start:f.open]))
            if len(unnamed) == 1:
                at = f.header_start + unnamed[0].end()
                names_to_add[at] = ' lock'
                name = 'lock'
        if name is None:
            if is_test_file(src.path) and re.fullmatch(ENTRY, f.name or ''):
                name = prefix + 'PdfiumLock()'
            elif f.name:
                threaded.append((src, f))
                continue
            else:
                problems.append(f'{src.path}:{s.count(chr(10), 0, start) + 1}: no lock at hand')
                continue
        if kind == 'table':
            edits.append((start, end, f'{what}({name})'))
        else:
            pc = matching(t, end)
            inner = t[end + 1:pc].strip()
            edits.append((pc, pc, name if not inner else ', ' + name))
    for at, txt in names_to_add.items():
        edits.append((at, at, txt))
    if not edits:
        return False
    for a, b, txt in sorted(set(edits), reverse=True):
        s = s[:a] + txt + s[b:]
    src.s = s
    src.changed = True
    return True


def lock_names(t, f):
    region = t[f.header_start:f.close]
    return {m.group(1) or m.group(2) for m in LOCK_NAMED.finditer(region)}


def find_lock(t, f, pos):
    named = list(LOCK_NAMED.finditer(t[f.header_start:pos]))
    if named:
        return named[-1].group(1) or named[-1].group(2)
    return None


def add_parameter(src, f, sources):
    """Gives `f` (and its declarations) a last `const pdf::PdfiumLock& lock` parameter."""
    name = f.name.split('::')[-1]
    prefix = lock_prefix(src.path, src.s)
    t = blank(src.s)
    # the definition, found again by its name since earlier edits moved offsets
    funcs = [g for g in parse_functions(t) if g.name == f.name and g.header_start <= f.header_start + 2000]
    if not funcs:
        return False
    g = min(funcs, key=lambda g: abs(g.header_start - f.header_start))
    if LOCK_NAMED.search(t[g.params[0]:g.params[1] + 1]) or LOCK_UNNAMED.search(t[g.params[0]:g.params[1] + 1]):
        return False
    add_param_at(src, g.params[0], g.params[1], prefix)
    if f.anon or is_test_file(src.path):
        targets = [src]
    else:
        targets = [x for x in sources.values() if x.path.endswith('.h') or x is src]
    for x in targets:
        declare(x, name, lock_prefix(x.path, x.s))
    return True


def add_param_at(src, po, pc, prefix):
    inner = src.s[po + 1:pc].strip()
    text = f'const {prefix}PdfiumLock& lock'
    src.s = src.s[:pc] + (text if not inner else ', ' + text) + src.s[pc:]
    src.changed = True


def declare(src, name, prefix):
    """Adds the parameter to declarations `... name(...);` at scope level."""
    t = blank(src.s)
    funcs = parse_functions(t)
    edits = []
    for m in re.finditer(r'(?<![\w.>:])' + re.escape(name) + r'\s*\(', t):
        po = m.end() - 1
        if any(g.open < po < g.close for g in funcs):
            continue  # a call
        pc = matching(t, po)
        if pc < 0:
            continue
        after = t[pc + 1:pc + 40].lstrip()
        if not after.startswith(';') and not re.match(r'(const|noexcept)\b[^;{]*;', after):
            continue
        before = t[max(0, m.start() - 200):m.start()].rstrip()
        if not re.search(r'[\w>&*]\s*$', before) or re.search(r'\breturn\s*$', before):
            continue
        params = t[po:pc + 1]
        if 'PdfiumLock' in params:
            continue
        edits.append((po, pc))
    for po, pc in sorted(edits, reverse=True):
        add_param_at(src, po, pc, prefix)


if __name__ == '__main__':
    sys.exit(run())
