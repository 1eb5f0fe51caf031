"""A generated source kept in the tree, against what its generator writes now."""

import os
import subprocess
import sys


def compare(source, generator, kept_name, source_word):
    """0 when gen/GENERATOR writes SOURCE/KEPT_NAME as it is kept; else 1, the first line that
    differs printed (SOURCE_WORD names where the generator's line comes from)."""
    written = subprocess.run([sys.executable, os.path.join(source, 'gen', generator)],
                             check=True, capture_output=True, text=True).stdout.splitlines()
    with open(os.path.join(source, kept_name), encoding='utf-8') as f:
        kept = f.read().splitlines()
    if written == kept:
        return 0
    for n, (a, b) in enumerate(zip(kept, written), 1):
        if a != b:
            print(f'{kept_name}:{n}: kept {a.strip()}')
            print(f'{kept_name}:{n}: {source_word} {b.strip()}')
            break
    else:
        print(f'{kept_name} holds {len(kept)} lines, the {source_word} give {len(written)}')
    return 1
