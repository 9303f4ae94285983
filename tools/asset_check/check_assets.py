#!/usr/bin/env python3
"""Every artwork path the application names as a whole literal ("assets/icons/<file>.svg",
"assets/halden/...", "assets/images/...") must be among the files compiled in, or the screen draws
nothing where the button's icon should be. Paths put together at run time are not seen here."""
import pathlib
import re
import sys

# Resource alias -> folder under assets/ (as app/ui/build.cmake maps them).
FOLDERS = {"icons": "icons", "halden": "logos/halden", "images": "logos/images"}
PATTERN = re.compile(r'"assets/(icons|halden|images)/([A-Za-z0-9_.-]+\.svg)"')


def missing_assets(root: pathlib.Path):
    missing = []
    for source in sorted(root.joinpath("app").rglob("*")):
        if source.suffix not in (".cpp", ".h"):
            continue
        for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
            if line.lstrip().startswith("//"):
                continue
            for alias, name in PATTERN.findall(line):
                if not root.joinpath("assets", FOLDERS[alias], name).is_file():
                    missing.append(f"{source.relative_to(root)}:{number}: assets/{alias}/{name}")
    return missing


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    missing = missing_assets(root)
    for entry in missing:
        print("missing artwork:", entry)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
