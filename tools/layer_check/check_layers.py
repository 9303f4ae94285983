#!/usr/bin/env python3
"""Refuses an include that goes up or sideways against the layer table (layers.txt).

Usage: check_layers.py [ROOT]   (ROOT defaults to the repository holding this script)

Each source under a layer's folder may include its own layer and every layer its table line reaches,
directly or through the layers it names. Includes that name no layer (system headers, generated files,
moc output) are not checked. Each layer's README.md must state its dependencies in one line,
"May depend on: `a`, `b`." (or "May depend on: nothing."), matching the table.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
README_LINE = re.compile(r'^May depend on: (.*)\.\s*$', re.MULTILINE)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.c')


def read_table(path):
    layers = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            if ':' not in line:
                raise SystemExit(f'{path}:{number}: expected "folder: dependencies"')
            folder, deps = line.split(':', 1)
            folder = folder.strip().rstrip('/')
            deps = deps.split()
            for dep in deps:
                if dep not in layers:
                    raise SystemExit(f'{path}:{number}: {folder} names {dep}, which is not a layer above it in the table')
            layers[folder] = deps
    return layers


def closure(layers):
    reach = {}
    for folder in layers:  # the table is ordered lowest first
        allowed = {folder}
        for dep in layers[folder]:
            allowed |= reach[dep]
        reach[folder] = allowed
    return reach


def layer_of(path, folders):
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + '/'):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def check(root):
    layers = read_table(os.path.join(root, 'layers.txt'))
    reach = closure(layers)
    folders = list(layers)
    problems = []
    tops = sorted({f.split('/')[0] for f in folders})
    for top in tops:
        for directory, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(directory, name)
                rel = os.path.relpath(full, root).replace(os.sep, '/')
                source_layer = layer_of(rel, folders)
                if source_layer is None:
                    continue
                with open(full, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target_layer = layer_of(match.group(1), folders)
                        if target_layer is None or target_layer in reach[source_layer]:
                            continue
                        problems.append(f'{rel}:{number}: includes "{match.group(1)}" of layer {target_layer}, '
                                        f'which layer {source_layer} may not use')
    for folder, deps in layers.items():
        readme = os.path.join(root, folder, 'README.md')
        if not os.path.exists(readme):
            problems.append(f'{folder}/README.md: missing (it states the layer\'s dependencies)')
            continue
        with open(readme, encoding='utf-8') as f:
            found = README_LINE.findall(f.read())
        expected = ', '.join(f'`{d}`' for d in deps) if deps else 'nothing'
        if found != [expected]:
            problems.append(f'{folder}/README.md: expected the one line "May depend on: {expected}." '
                            f'(found {len(found)} such lines{": " + "; ".join(found) if found else ""})')
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f'{len(problems)} layer violation(s)')
        return 1
    print('Layers: every include follows layers.txt')
    return 0


if __name__ == '__main__':
    sys.exit(main())
