#!/usr/bin/env python3
"""The layer check on small trees: it must name the file and line of an include that goes up or sideways."""
import importlib.util
import os
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), '..', '..', 'tools', 'layer_check', 'check_layers.py')
spec = importlib.util.spec_from_file_location('check_layers', SCRIPT)
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

TABLE = """# lowest first
app/base:
app/protocol: app/base
app/drivers: app/protocol
app/ui: app/base
app/shell: app/drivers app/ui
"""
READMES = {
    'app/base': 'May depend on: nothing.',
    'app/protocol': 'May depend on: `app/base`.',
    'app/drivers': 'May depend on: `app/protocol`.',
    'app/ui': 'May depend on: `app/base`.',
    'app/shell': 'May depend on: `app/drivers`, `app/ui`.',
}


class LayerCheckTest(unittest.TestCase):
    def make_tree(self, files, readmes=READMES):
        root = tempfile.mkdtemp()
        self.addCleanup(lambda: __import__('shutil').rmtree(root))
        with open(os.path.join(root, 'layers.txt'), 'w') as f:
            f.write(TABLE)
        for folder, line in readmes.items():
            os.makedirs(os.path.join(root, folder), exist_ok=True)
            with open(os.path.join(root, folder, 'README.md'), 'w') as f:
                f.write(f'# {folder}\n\nWhat it holds.\n{line}\n')
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(text)
        return root

    def test_downward_and_transitive_includes_pass(self):
        root = self.make_tree({
            'app/drivers/d.cpp': '#include "app/drivers/d.h"\n#include "app/protocol/p.h"\n#include "app/base/b.h"\n',
            'app/shell/s.cpp': '#include "app/ui/u.h"\n#include "app/base/b.h"\n#include <vector>\n#include "s.moc"\n',
        })
        self.assertEqual(check_layers.check(root), [])

    def test_upward_and_sideways_includes_are_named_with_file_and_line(self):
        cases = [
            ('app/base/b.cpp', '#include "app/base/b.h"\n#include "app/protocol/p.h"\n', 'app/base/b.cpp:2:', 'app/protocol'),
            ('app/protocol/p.h', '#pragma once\n\n  #  include "app/shell/root.h"\n', 'app/protocol/p.h:3:', 'app/shell'),
            ('app/ui/u.cpp', '#include "app/drivers/d.h"\n', 'app/ui/u.cpp:1:', 'app/drivers'),  # sideways
        ]
        for path, text, where, layer in cases:
            with self.subTest(path=path):
                problems = check_layers.check(self.make_tree({path: text}))
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(where), problems[0])
                self.assertIn(f'of layer {layer}', problems[0])

    def test_readme_line_must_match_the_table(self):
        readmes = dict(READMES)
        readmes['app/shell'] = 'May depend on: `app/drivers`.'
        problems = check_layers.check(self.make_tree({}, readmes))
        self.assertEqual(len(problems), 1, problems)
        self.assertIn('app/shell/README.md', problems[0])

    def test_table_naming_a_later_layer_is_refused(self):
        root = self.make_tree({})
        with open(os.path.join(root, 'layers.txt'), 'w') as f:
            f.write('app/base: app/ui\napp/ui:\n')
        with self.assertRaises(SystemExit):
            check_layers.check(root)


if __name__ == '__main__':
    sys.exit(unittest.main())
