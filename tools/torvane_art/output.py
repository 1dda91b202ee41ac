"""Writing generated files, or checking that the written ones are current."""
import os


def write_or_check(root, files, check):
    """Writes each name -> bytes below root; with check, writes nothing and
    returns 1 when any file differs from what was generated (naming it)."""
    differ = []
    for name, data in sorted(files.items()):
        path = os.path.join(root, name)
        if check:
            try:
                with open(path, 'rb') as f:
                    if f.read() == data:
                        continue
            except OSError:
                pass
            differ.append(name)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)
    for name in differ:
        print('differs from its generator: ' + name)
    return 1 if differ else 0
