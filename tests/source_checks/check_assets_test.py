#!/usr/bin/env python3
"""The artwork check names a literal path whose file is missing and passes one that exists."""
import importlib.util
import pathlib
import sys
import tempfile

spec = importlib.util.spec_from_file_location(
    "check_assets", pathlib.Path(__file__).resolve().parents[2] / "tools/asset_check/check_assets.py")
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

with tempfile.TemporaryDirectory() as folder:
    root = pathlib.Path(folder)
    (root / "app/ui").mkdir(parents=True)
    (root / "assets/icons").mkdir(parents=True)
    (root / "assets/logos/halden").mkdir(parents=True)
    (root / "assets/icons/Here.svg").write_text("<svg/>")
    (root / "assets/logos/halden/logo.svg").write_text("<svg/>")
    (root / "app/ui/page.cpp").write_text(
        'icon("assets/icons/Here.svg");\n'
        'icon("assets/halden/logo.svg");\n'
        '// an example in a comment: "assets/icons/x.svg"\n'
        'icon("assets/icons/Gone.svg");\n')
    found = check.missing_assets(root)
    if found != ["app/ui/page.cpp:4: assets/icons/Gone.svg"]:
        print("unexpected result:", found)
        sys.exit(1)
print("ok")
