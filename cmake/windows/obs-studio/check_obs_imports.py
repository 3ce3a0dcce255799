#!/usr/bin/python3
"""Fails when a DLL imports from obs.dll or obs-frontend-api.dll a name
their headers do not declare EXPORT.

A mingw-built obs.dll exports every symbol it has; OBS Studio's own
obs.dll and obs-frontend-api.dll, built with MSVC, export only what the
headers mark EXPORT, so an import of anything else would load here and
fail in OBS.

    check_obs_imports.py OBJDUMP INCLUDE_DIR DLL...
"""
import pathlib
import re
import subprocess
import sys


def exported_names(include_dir):
    names = set()
    for header in pathlib.Path(include_dir).rglob("*.h"):
        text = header.read_text(encoding="utf-8", errors="replace")
        text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
        text = re.sub(r"//[^\n]*", " ", text)
        text = re.sub(r"^\s*#[^\n]*(\\\n[^\n]*)*", " ", text, flags=re.M)
        # A declaration may span lines: EXPORT, its type, its name, "(".
        for match in re.finditer(r"\bEXPORT\b([^;{}()]*?)\b([A-Za-z_]\w*)\s*\(", text):
            names.add(match.group(2))
        # Exported data: EXPORT ... name; or name[...];
        for match in re.finditer(r"\bEXPORT\b[^;{}()]*?\b([A-Za-z_]\w*)\s*(\[[^\]]*\])?\s*;", text):
            names.add(match.group(1))
    return names


def obs_imports(objdump, dll):
    dump = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    imports, in_obs = set(), False
    for line in dump.splitlines():
        dll_name = re.match(r"\s*DLL Name:\s*(\S+)", line)
        if dll_name:
            in_obs = dll_name.group(1).lower() in ("obs.dll", "obs-frontend-api.dll")
            continue
        if not line.strip():
            in_obs = False
            continue
        entry = re.match(r"\s*[0-9a-f]+\s+[0-9]+\s+(\S+)\s*$", line)
        if in_obs and entry:
            imports.add(entry.group(1))
    return imports


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    objdump, include_dir, dlls = sys.argv[1], sys.argv[2], sys.argv[3:]
    exported = exported_names(include_dir)
    if len(exported) < 500:
        print(f"check_obs_imports: only {len(exported)} EXPORT declarations in {include_dir}",
              file=sys.stderr)
        return 1
    failed = False
    for dll in dlls:
        imports = obs_imports(objdump, dll)
        if not imports:
            print(f"check_obs_imports: {dll} imports nothing from obs.dll", file=sys.stderr)
            failed = True
        for name in sorted(imports - exported):
            print(f"check_obs_imports: {dll} imports {name} from libobs, which its "
                  "headers do not declare EXPORT", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
