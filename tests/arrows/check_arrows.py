#!/usr/bin/env python3
"""Checks every #include "..." of the product code against the allowed table.

A room is a folder of the product tree that holds sources (tests/, bench/ and build
folders are not product code). Each include is resolved to the header it names: first
beside the including file, then from the source root, then by its bare name anywhere in
the product tree (the include folders make bare names work everywhere today). A bare
name that matches headers in two rooms is itself an error: the compiler picks one by the
order of the include folders, so the arrow cannot be told.

Usage: check_arrows.py [--root DIR] [--table FILE] [--graph]
Exit status 0 when every include is allowed, 1 otherwise (each break named as
file:line: room -> room (header)). --graph prints the room-to-room includes found.
"""
import argparse
import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.c')
NOT_PRODUCT = {'tests', 'bench', 'data', 'scripts', '.git'}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def product_files(root):
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel == '.':
            dirs[:] = [d for d in dirs if d not in NOT_PRODUCT and not d.startswith('build')
                       and not d.startswith('.')]
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel, name))


def read_table(path):
    """Returns (allowed: room -> set of rooms, known: set of (file, header), windows: set of
    rooms, peers: list of sets of rooms). A line that starts with blanks continues the room
    above it. Raises ValueError on a malformed table."""
    allowed, known, windows, peers = {}, set(), set(), []
    room = None
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.split('#', 1)[0].rstrip()
            if not line.strip():
                continue
            if raw[0] in ' \t':
                if room is None:
                    raise ValueError(f'{path}:{number}: a continued line without a room above it')
                allowed[room].update(line.split())
                continue
            room = None
            if line.startswith('known '):
                parts = line[len('known '):].split('->')
                if len(parts) != 2:
                    raise ValueError(f'{path}:{number}: expected "known <file> -> <header>"')
                known.add((parts[0].strip(), parts[1].strip()))
                continue
            if ':' not in line:
                raise ValueError(f'{path}:{number}: expected "<room>: <rooms it may include>"')
            name, targets = (part.strip() for part in line.split(':', 1))
            if name == 'windows':
                windows.update(targets.split())
            elif name == 'peers':
                peers.append(set(targets.split()))
            elif name in allowed:
                raise ValueError(f'{path}:{number}: room {name} listed twice')
            else:
                allowed[name] = set(targets.split())
                room = name
    return allowed, known, windows, peers


def table_errors(path, allowed, windows, peers):
    """The table's own breaks of the house rules: a QtCore room allowed into a window room,
    one peer allowed into another."""
    errors = []
    for room, targets in sorted(allowed.items()):
        if room not in windows:
            for target in sorted(targets & windows):
                errors.append(f'{path}: QtCore room {room} may not include window room {target}')
        for group in peers:
            if room in group:
                for target in sorted(targets & (group - {room})):
                    errors.append(f'{path}: peers {room} and {target} may not include each other')
    return errors


def room_of(path, rooms):
    best = None
    for room in rooms:
        if os.path.dirname(path) == room:
            return room
        if path.startswith(room + '/') and (best is None or len(room) > len(best)):
            best = room
    return best


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', default=os.path.normpath(os.path.join(here, '..', '..')))
    parser.add_argument('--table', default=os.path.join(here, 'allowed.txt'))
    parser.add_argument('--graph', action='store_true')
    args = parser.parse_args(argv)

    files = list(product_files(args.root))
    rooms = sorted({os.path.dirname(f) for f in files})
    by_name = {}
    for f in files:
        by_name.setdefault(os.path.basename(f), []).append(f)
    known_paths = set(files)

    errors = []
    try:
        allowed, known, windows, peers = read_table(args.table)
    except (OSError, ValueError) as e:
        print(f'arrows: {e}', file=sys.stderr)
        return 1
    errors += table_errors(args.table, allowed, windows, peers)
    for room in rooms:
        if room not in allowed:
            errors.append(f'{room}/: room not in the allowed table {args.table}')
    for room in allowed:
        for target in sorted(allowed[room] | {room} | windows.union(*peers)):
            if target not in rooms:
                errors.append(f'{args.table}: room {target} named in the table has no sources')

    graph = {}
    used_known = set()
    for f in files:
        source_room = os.path.dirname(f)
        with open(os.path.join(args.root, f), encoding='utf-8', errors='replace') as text:
            for number, line in enumerate(text, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                beside = os.path.normpath(os.path.join(os.path.dirname(f), name))
                if beside in known_paths:
                    header = beside
                elif os.path.normpath(name) in known_paths:
                    header = os.path.normpath(name)
                else:
                    candidates = [c for c in by_name.get(os.path.basename(name), [])
                                  if c.endswith('/' + name) or c == name]
                    if not candidates:
                        continue  # generated in the build or not ours (ui_*.h, config headers)
                    target_rooms = sorted({os.path.dirname(c) for c in candidates})
                    if len(target_rooms) > 1:
                        errors.append(f'{f}:{number}: "{name}" names headers in several rooms: '
                                      + ', '.join(sorted(candidates)))
                        continue
                    header = candidates[0]
                target = os.path.dirname(header)
                if target == source_room:
                    continue
                graph.setdefault(source_room, {}).setdefault(target, []).append(f'{f}:{number}')
                if target in allowed.get(source_room, set()):
                    continue
                if (f, header) in known:
                    used_known.add((f, header))
                    continue
                errors.append(f'{f}:{number}: {source_room} -> {target} not allowed ({header})')

    for f, header in sorted(known - used_known):
        errors.append(f'{args.table}: known break {f} -> {header} no longer occurs; '
                      'strike it from the list')

    if args.graph:
        for room in sorted(graph):
            for target in sorted(graph[room]):
                print(f'{room} -> {target}: {len(graph[room][target])} '
                      f'(e.g. {graph[room][target][0]})')
    for e in errors:
        print(e, file=sys.stderr)
    if errors:
        print(f'arrows: {len(errors)} include(s) break the allowed table', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
