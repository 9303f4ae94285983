#!/usr/bin/env python3
"""Refuses a co_await whose operand is not a named value.

g++ 12 destroys a temporary awaitable built inside a co_await expression twice, so every awaited task or
awaiter is created in a statement of its own and awaited by name: `co_await task;` or
`co_await std::move(task);`. Usage: check_coawait.py <repo root> [folders...]; prints file:line of
each other form and exits 1 when there is one.
"""
import os
import re
import sys

FOLDERS = ('app', 'plugins', 'host')
NAME = r'\*?[A-Za-z_]\w*(?:(?:\.|->|::)[A-Za-z_]\w*)*'
NAMED = re.compile(r'(?:std::move\(\s*' + NAME + r'\s*\)|' + NAME + r')\s*([^\s])')
CO_AWAIT = re.compile(r'\bco_await\b')


def strip_comments_and_strings(text):
    """Blanks out comments and string/char literals, keeping line breaks so line numbers hold."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j == -1 else j
            out.append(' ' * (j - i))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j == -1 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(')' + m.group(1) + '"', i) if m else -1
            j = n if end == -1 else end + len(m.group(1)) + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            out.append(' ' * (min(j + 1, n) - i))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def check_text(text):
    """Returns the line numbers of co_await expressions that do not await a named value."""
    code = strip_comments_and_strings(text)
    bad = []
    for match in CO_AWAIT.finditer(code):
        if re.search(r'\boperator\s*$', code[max(0, match.start() - 40):match.start()]):
            continue
        operand = NAMED.match(code, match.end() + len(code[match.end():]) - len(code[match.end():].lstrip()))
        if not operand or operand.group(1) in '({[':
            bad.append(code.count('\n', 0, match.start()) + 1)
    return bad


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    root = argv[1]
    folders = argv[2:] or FOLDERS
    failures = []
    for folder in folders:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith(('.cpp', '.h')):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding='utf-8') as f:
                    text = f.read()
                for line in check_text(text):
                    failures.append(f'{os.path.relpath(path, root)}:{line}: co_await of a temporary; '
                                    'create it in its own statement and await it by name')
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
